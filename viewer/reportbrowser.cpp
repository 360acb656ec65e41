/*
 * Shows days and their reports in two lists and carries out the user's commands on them. The root
 * read by readReportRoot feeds the day list when the window is shown; selecting a day fills the
 * report list, and opening or deleting works on the paths kept in the selected rows. After a
 * deletion the lists are built again from ReportCatalog rather than edited row by row. m_shownDay
 * remembers which day the reports belong to, because the day list can lose its selection while
 * they stay on screen.
 */
#include "viewer/reportbrowser.h"

#include "common/widgets/busycursor.h"
#include "viewer/reportcatalog.h"
#include "viewer/reportwindow.h"
#include "viewer/viewerboxes.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTreeWidget>

namespace {

// Column 0 carries the full path under this role beside the caption, so commands never have to
// rebuild a path from shown text.
constexpr int PathRole = Qt::UserRole;

// Appends without clearing, so callers empty the list first. The items have no owner until
// addTopLevelItems hands them all to the list in one call.
void fill(QTreeWidget *list, const QList<CatalogEntry> &entries)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(entries.size());
    for (const CatalogEntry &entry : entries) {
        auto *item = new QTreeWidgetItem(QStringList{entry.caption});
        item->setData(0, PathRole, entry.path);
        items << item;
    }
    list->addTopLevelItems(items);
}

// A panel of the window, filled by its list.
QWidget *panelAround(QTreeWidget *list, const QString &name, QWidget *parent)
{
    // Adding the list to the layout makes the panel its parent in place of the browser.
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return panel;
}

}   // namespace

QString ReportBrowser::noRootMessage()
{
    return QStringLiteral("Zlozka s reportmi nebola vytvorena !!!");
}
QString ReportBrowser::deleteReportsQuestion()
{
    return QStringLiteral("Májú sa vybrané reporty vymazať ?");
}
QString ReportBrowser::deleteDayQuestion()
{
    return QStringLiteral("Má sa vybraný deň vymazať (všetky denné záznamy) ?");
}

// A null item gives an empty path.
QString ReportBrowser::keptPath(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PathRole).toString() : QString();
}

// Naming the window hints one by one leaves out the maximize button. The report window is held by
// reference and must outlive the browser.
ReportBrowser::ReportBrowser(ReportWindow &reportWindow, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                      | Qt::WindowCloseButtonHint)
    , m_reportWindow(reportWindow)
{
    setObjectName(QStringLiteral("reportBrowser"));
    setWindowTitle(QStringLiteral("Prehliadač reportov programu Sentinex"));
    resize(311, 375);

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dayList = makeList(QStringLiteral("dayList"), QStringLiteral("Zoznam dní"), 95, QAbstractItemView::SingleSelection);
    reportList = makeList(QStringLiteral("reportList"), QStringLiteral("Zoznam reportov"), 195,
                          QAbstractItemView::ExtendedSelection);
    QWidget *dayPanel = panelAround(dayList, QStringLiteral("dayPanel"), central);
    // The day column keeps its width; the report panel has the stretch factor and takes whatever
    // width the window gains.
    dayPanel->setFixedWidth(102);
    layout->addWidget(dayPanel);
    layout->addWidget(panelAround(reportList, QStringLiteral("reportPanel"), central), 1);
    setCentralWidget(central);

    // Comes after both lists exist, since the popup menus connect to them.
    buildMenus();

    connect(dayList, &QTreeWidget::itemSelectionChanged, this, &ReportBrowser::daySelected);
    connect(reportList, &QTreeWidget::itemDoubleClicked, this, &ReportBrowser::reportActivated);
}

ReportBrowser::~ReportBrowser() = default;

QTreeWidget *ReportBrowser::makeList(const QString &name, const QString &column, int columnWidth,
                                     QAbstractItemView::SelectionMode selection)
{
    auto *list = new QTreeWidget(this);
    list->setObjectName(name);
    list->setSelectionMode(selection);
    list->setColumnCount(1);
    list->setHeaderLabels({column});
    list->setColumnWidth(0, columnWidth);
    // Otherwise the single column, being the last, would stretch over the whole list and the width
    // set above would have no effect.
    list->header()->setStretchLastSection(false);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // With this policy a right click emits customContextMenuRequested, which popupFor answers;
    // under the default policy the menus would not open.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont font = list->font();
    font.setPixelSize(13);
    list->setFont(font);
    // The selection keeps its colour when the list loses the focus.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(palette);
    return list;
}

void ReportBrowser::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Súbor"));
    openAction = file->addAction(QStringLiteral("Otvoriť"), this, &ReportBrowser::openSelectedReport);
    file->addSeparator();
    quitAction = file->addAction(QStringLiteral("Ukončiť"), this, &ReportBrowser::quit);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("Nástroje"));
    deleteReportAction = tools->addAction(QStringLiteral("Vymazať report ..."), this, &ReportBrowser::deleteReport);
    deleteDayAction = tools->addAction(QStringLiteral("Vymazať deň ..."), this, &ReportBrowser::deleteDay);

    dayMenu = popupFor(dayList, QStringLiteral("dayMenu"));
    deleteSelectedDayAction = dayMenu->addAction(QStringLiteral("Vymazať vybraný deň ..."), this,
                                                 &ReportBrowser::deleteSelectedDay);
    reportMenu = popupFor(reportList, QStringLiteral("reportMenu"));
    deleteSelectedReportsAction = reportMenu->addAction(QStringLiteral("Vymazať vybrané reporty ..."), this,
                                                        &ReportBrowser::deleteSelectedReports);

    // Gives each action an object name, by which findChild can reach it.
    const std::pair<QAction *, const char *> names[] = {
        {openAction, "openAction"},
        {quitAction, "quitAction"},
        {deleteReportAction, "deleteReportAction"},
        {deleteDayAction, "deleteDayAction"},
        {deleteSelectedDayAction, "deleteSelectedDayAction"},
        {deleteSelectedReportsAction, "deleteSelectedReportsAction"},
    };
    for (const auto &[action, name] : names)
        action->setObjectName(QLatin1String(name));
}

// The list's own menu, at the point of its right click.
QMenu *ReportBrowser::popupFor(QTreeWidget *list, const QString &name)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    // The position arrives in viewport coordinates, so the viewport maps it to the screen. Mapping
    // through the list itself would be off by the height of the header.
    connect(list, &QWidget::customContextMenuRequested, this,
            [list, menu](const QPoint &pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });
    return menu;
}

void ReportBrowser::readReportRoot(const DataLocation &location)
{
    const ReportCatalog::ReportRoot root = ReportCatalog::readReportRoot(location);
    // The path is kept even when the folder is missing, so a later showing of the window can list
    // days once it exists. A root that was set but is missing brings no message here.
    m_root = root.path;
    // An empty "Dir" means the monitor's own root, which it makes with its first report.
    if (!root.set && !QFileInfo(m_root).isDir())
        ViewerBoxes::current().plain(this, noRootMessage());
}

void ReportBrowser::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored.
    // Skipping them keeps the selection, which rebuilding the day list would drop.
    if (!event->spontaneous())
        showDays();
}

void ReportBrowser::showDays()
{
    fillDays();
}

void ReportBrowser::fillDays()
{
    // Deletes the items, so QTreeWidgetItem pointers into this list are invalid afterwards. It
    // also ends the selection; daySelected then finds no day and leaves the reports alone.
    dayList->clear();
    fill(dayList, ReportCatalog::days(m_root, QDateTime::currentDateTime()));
}

void ReportBrowser::fillReports(const QString &dayPath)
{
    reportList->clear();
    // Changes together with the list's contents, so deleteReport can rebuild the list with no day
    // selected.
    m_shownDay = dayPath;
    fill(reportList, ReportCatalog::reports(dayPath));
}

QTreeWidgetItem *ReportBrowser::selectedDay() const
{
    // The list uses single selection, so there is at most one item.
    const QList<QTreeWidgetItem *> selected = dayList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void ReportBrowser::daySelected()
{
    // Clicking an empty part of the list ends the selection but keeps the reports shown.
    QTreeWidgetItem *day = selectedDay();
    if (!day)
        return;
    // Lives to the end of the function and so covers the reading of the folder.
    BusyCursor busy;
    fillReports(keptPath(day));
}

// In the order of the list, not of the clicks.
QStringList ReportBrowser::selectedReports() const
{
    QStringList paths;
    for (int i = 0; i < reportList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = reportList->topLevelItem(i);
        if (item->isSelected())
            paths << keptPath(item);
    }
    return paths;
}

void ReportBrowser::openSelectedReport()
{
    const QStringList paths = selectedReports();
    // Of several selected reports just the topmost is opened; with none selected nothing happens.
    if (!paths.isEmpty())
        m_reportWindow.OpenReport(paths.first());
}

void ReportBrowser::reportActivated()
{
    // A plain double click has already selected the clicked row, so it is the one opened.
    openSelectedReport();
}

void ReportBrowser::deleteReport()
{
    const QStringList paths = selectedReports();
    // Returning before the question means the user is never asked about an empty selection.
    if (paths.isEmpty())
        return;
    if (!ViewerBoxes::current().yesNo(this, QStringLiteral("VELTA"), deleteReportsQuestion()))
        return;
    ReportCatalog::deleteReports(paths);
    // With no day selected any more, the list is rebuilt from the day it shows.
    const QTreeWidgetItem *day = selectedDay();
    // Reads the folder anew, so a report that is still there is listed again. m_shownDay is set
    // whenever a report could be selected, as it is cleared only along with the list.
    fillReports(day ? keptPath(day) : m_shownDay);
}

void ReportBrowser::deleteSelectedReports()
{
    deleteReport();
}

void ReportBrowser::deleteDay()
{
    const QTreeWidgetItem *day = selectedDay();
    if (!day)
        return;
    if (!ViewerBoxes::current().yesNo(this, QStringLiteral("VELTA"), deleteDayQuestion()))
        return;
    // A day that cannot go to the trash stays and is listed again.
    const QString stayed = ReportCatalog::stayedMessage(day->text(0), ReportCatalog::deleteDay(keptPath(day)));
    // The shown reports belonged to this day, so they go with it, and m_shownDay must not keep
    // pointing there.
    reportList->clear();
    m_shownDay.clear();
    fillDays();
    // Shown last, when both lists behind the box already have their new contents.
    if (!stayed.isEmpty())
        ViewerBoxes::current().plain(this, stayed);
}

void ReportBrowser::deleteSelectedDay()
{
    deleteDay();
}

void ReportBrowser::quit()
{
    // Hides the window without deleting it, as main owns it. By Qt's default the event loop ends
    // when the last visible window closes, so an open report window keeps the program running.
    close();
}
