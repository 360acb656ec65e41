#pragma once

#include "datalocation.h"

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
    void FormCreate(const DataLocation &location = DataLocation::current());
    void FormShow();
    void FillDays();
    void FillReports(const QString &dayPath);

    QString reportRoot() const { return m_root; }
    // Full path kept by an entry of either list.
    static QString keptPath(const QTreeWidgetItem *item);

    static QString noRootMessage();
    static QString deleteReportsQuestion();
    static QString deleteDayQuestion();

    QTreeWidget *ListView1 = nullptr;   // days
    QTreeWidget *ListView2 = nullptr;   // reports
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Otvori1 = nullptr;              // "Otvoriť"
    QAction *Ukoni1 = nullptr;               // "Ukončiť"
    QAction *Vymazareport1 = nullptr;        // "Vymazať report ..."
    QAction *Vymazade1 = nullptr;            // "Vymazať deň ..."
    QAction *Vymazavybrande1 = nullptr;      // "Vymazať vybraný deň ..."
    QAction *Vymazavybranreporty1 = nullptr; // "Vymazať vybrané reporty ..."

public slots:
    void ListView1Change();
    void Otvori1Click();
    void ListView2DblClick();
    void Vymazareport1Click();
    void Vymazade1Click();
    void Vymazavybrande1Click();
    void Vymazavybranreporty1Click();
    void Ukoni1Click();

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
