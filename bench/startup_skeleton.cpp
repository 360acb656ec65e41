// A third reference: the monitor's window as a bare skeleton. The same menus, tabs and kinds of
// widgets on the first page (a list with its header, its four buttons, the record boxes), the
// panel and the button beside them, at the same fixed size; nothing behind them: no data, no
// engine, no tray icon, no single-instance lock, the two later pages empty. What a window of
// this kind costs in Qt Widgets before the program adds anything of its own.
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void addMenu(QMainWindow &window, const QString &title, int entries)
{
    QMenu *menu = window.menuBar()->addMenu(title);
    for (int i = 0; i < entries; ++i)
        menu->addAction(QStringLiteral("Položka %1").arg(i + 1));
}

QWidget *firstPage()
{
    auto *table = new QTableView;
    auto *model = new QStandardItemModel(0, 6, table);
    model->setHorizontalHeaderLabels({"IP", "PING", "HTTP", "FTP", "SMTP", "POP"});
    table->setModel(model);
    table->verticalHeader()->hide();
    auto *buttons = new QHBoxLayout;
    for (const char *symbol : {"+", "\u2212", "\u2713", "\u2715"}) {
        auto *button = new QToolButton;
        button->setText(QString::fromUtf8(symbol));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto *list = new QVBoxLayout;
    list->addWidget(table, 1);
    list->addLayout(buttons);

    auto *address = new QHBoxLayout;
    address->addWidget(new QLineEdit);
    address->addWidget(new QToolButton);
    auto *record = new QFormLayout;
    record->addRow(QStringLiteral("IP adresa:"), address);
    record->addRow(new QCheckBox(QStringLiteral("Protokol PING")));
    for (const char *label : {"Konto FTP:", "Heslo FTP:", "Konto POP3:", "Heslo POP3"})
        record->addRow(QString::fromUtf8(label), new QLineEdit);

    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->addLayout(list, 1);
    row->addLayout(record);
    return page;
}

}   // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    addMenu(window, QStringLiteral("Súbor"), 4);
    addMenu(window, QStringLiteral("Zobraziť"), 1);
    addMenu(window, QStringLiteral("Nástroje"), 8);
    addMenu(window, QStringLiteral("Pomoc"), 2);
    auto *pages = new QTabWidget;
    pages->addTab(firstPage(), QStringLiteral("IP adresy"));
    pages->addTab(new QWidget, QStringLiteral("Nastavenia"));
    pages->addTab(new QWidget, QStringLiteral("Rozšírené"));
    auto *panel = new QWidget;
    panel->setFixedSize(110, 110);
    auto *column = new QVBoxLayout;
    column->addWidget(panel);
    column->addStretch(1);
    column->addWidget(new QPushButton(QStringLiteral("Zatvoriť formulár")));
    auto *central = new QWidget;
    auto *row = new QHBoxLayout(central);
    row->addWidget(pages, 1);
    row->addLayout(column);
    window.setCentralWidget(central);
    window.setFixedSize(window.minimumSizeHint().expandedTo(QSize(485, 368 + window.menuBar()->sizeHint().height())));
    window.show();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
