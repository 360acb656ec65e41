#pragma once

class QMenu;
class QWidget;
class ServerTable;

// "Nástroje" entries that move the server list in and out as CSV, through file dialogs. The
// import goes into the table the running monitor has open.
namespace ServerListMenu {

void addTo(QMenu *tools, QWidget *window, ServerTable &table);
void exportServers(QWidget *window, ServerTable &table);
void importServers(QWidget *window, ServerTable &table);

}   // namespace ServerListMenu
