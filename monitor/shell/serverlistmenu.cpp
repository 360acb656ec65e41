/*
 * Adds the export and import entries to a menu and carries them out on the table passed in. Both
 * ask for a path first and reload the table only then, so a cancelled dialog leaves the table
 * untouched. A ProgramError thrown by the reload or by the CSV work ends in an error box over the
 * window.
 */
#include "monitor/shell/serverlistmenu.h"

#include "common/storedvalues.h"
#include "common/widgets/filedialogs.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/menuentries.h"
#include "monitor/shell/messageboxes.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace ServerListMenu {

namespace {

const QString csvFilter = QStringLiteral("CSV (*.csv);;Všetky súbory (*)");

}   // namespace

void addTo(QMenu *tools, QWidget *window, ServerTable &table)
{
    MenuEntries::addSeparator(tools, "serverListSeparator");
    // The window is the context object, so the connection ends with it. The table is captured by
    // reference and has to live as long as the entry can be triggered.
    QObject::connect(MenuEntries::add(tools, "exportServersAction", "Exportovať zoznam serverov..."),
                     &QAction::triggered, window, [window, &table] { exportServers(window, table); });
    QObject::connect(MenuEntries::add(tools, "importServersAction", "Importovať zoznam serverov..."),
                     &QAction::triggered, window, [window, &table] { importServers(window, table); });
}

void exportServers(QWidget *window, ServerTable &table)
{
    QFileDialog dialog(window, QStringLiteral("Exportovať zoznam serverov"), QString(), csvFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "servers" is saved as "servers.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    FileDialogs::prepare(dialog);   // Qt's own dialog, so that the check box can sit in it
    auto *passwords = new QCheckBox(QStringLiteral("Aj s heslami (súbor bude čitateľný len pre vlastníka)"));
    // The check box goes into a new row below the existing ones, and the span of -1 carries it to
    // the last column. If the layout is no grid, the box is not placed and stays unchecked, so
    // exportFile() gets false for the passwords.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(passwords, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    try {
        table.reloadIfChanged();   // the list as the file holds it now, not as we last read it
        ServerCsv::exportFile(table, dialog.selectedFiles().constFirst(), passwords->isChecked());
    } catch (const ProgramError &error) {
        MessageBoxes::current().error(window, error.message());
    }
}

void importServers(QWidget *window, ServerTable &table)
{
    const QString path = FileDialogs::openFileName(window, QStringLiteral("Importovať zoznam serverov"), QString(),
                                                   csvFilter);
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    try {
        // Comes before the import, so that the rows are brought into the list as the file holds it
        // now.
        table.reloadIfChanged();
        const auto summary = ServerCsv::importFile(table, path, {anonymousLoginPassword(), ipv6Setting()});
        MessageBoxes::current().plain(window, ServerCsv::summaryText(summary));
    } catch (const ProgramError &error) {
        MessageBoxes::current().error(window, error.message());
    }
}

}   // namespace ServerListMenu
