#pragma once

#include "common/datalocation.h"

#include <QAbstractItemView>
#include <QMainWindow>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class ReportWindow;

// The report browser: the days below the report root on the left, the reports of the
// selected day on the right; opens a report in the report window and deletes reports and
// whole days.
class ReportBrowser : public QMainWindow
{
    Q_OBJECT

public:
    explicit ReportBrowser(ReportWindow &reportWindow, QWidget *parent = nullptr);
    ~ReportBrowser() override;

    // Reads the report root from the monitor's store, where the monitor of that data location
    // writes; says so when "Dir" is empty and the monitor has not made its root yet.
    void readReportRoot(const DataLocation &location = DataLocation::current());
    void showDays();
    void fillDays();
    void fillReports(const QString &dayPath);

    QString reportRoot() const { return m_root; }
    // Full path kept by an entry of either list.
    static QString keptPath(const QTreeWidgetItem *item);

    static QString noRootMessage();
    static QString deleteReportsQuestion();
    static QString deleteDayQuestion();

    QTreeWidget *dayList = nullptr;   // days
    QTreeWidget *reportList = nullptr;   // reports
    QMenu *dayMenu = nullptr;
    QMenu *reportMenu = nullptr;
    QAction *openAction = nullptr;   // "Otvoriť"
    QAction *quitAction = nullptr;   // "Ukončiť"
    QAction *deleteReportAction = nullptr;   // "Vymazať report ..."
    QAction *deleteDayAction = nullptr;   // "Vymazať deň ..."
    QAction *deleteSelectedDayAction = nullptr;   // "Vymazať vybraný deň ..."
    QAction *deleteSelectedReportsAction = nullptr;   // "Vymazať vybrané reporty ..."

public slots:
    void daySelected();
    void openSelectedReport();
    void reportActivated();
    void deleteReport();
    void deleteDay();
    void deleteSelectedDay();
    void deleteSelectedReports();
    void quit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTreeWidget *makeList(const QString &name, const QString &column, int columnWidth,
                          QAbstractItemView::SelectionMode selection);
    QMenu *popupFor(QTreeWidget *list, const QString &name);
    void buildMenus();
    QTreeWidgetItem *selectedDay() const;
    QStringList selectedReports() const;

    ReportWindow &m_reportWindow;
    QString m_root;
    QString m_shownDay;   // the day the report list was last built from
};
