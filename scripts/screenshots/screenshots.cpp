// Takes the README's pictures of the monitor: each page of the main window, the tray menu,
// the About box and, when alarmbox is built, the alert bar. Run by scripts/screenshots.sh
// under Xvfb; writes PNG files into the folder given as the only argument and prints the
// sizes it measured.
#include "common/widgets/centredwindow.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/aboutbox.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/settingspage.h"
#include "monitor/shell/trayicon.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Runs a local event loop for ms milliseconds, so that pending show, layout and paint events are
// handled before a grab; a plain sleep would hold them back.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The size is printed before the file is written, so a line in the output doesn't prove that a
// picture was saved; only the result tells.
bool save(const QPixmap &picture, const QString &folder, const char *name)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    std::printf("%s %dx%d\n", name, picture.width(), picture.height());
    return picture.save(path);
}

void addServers(ServerTable &table)
{
    // Each row holds the values for IP, STAV and HTTP, in the order the loop sets them.
    const char *servers[][3] = {{"127.0.0.1", "Y", "N"}, {"localhost", "Y", "Y"}, {"10.1", "N", "N"}};
    for (const auto &server : servers) {
        table.insert();
        table.setValue(QStringLiteral("IP"), QString::fromLatin1(server[0]));
        table.setValue(QStringLiteral("STAV"), QString::fromLatin1(server[1]));
        table.setValue(QStringLiteral("HTTP"), QString::fromLatin1(server[2]));
        table.post();
    }
}

}   // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir work;
    // Set before the window is built, so that settings looked up through this variable land in the
    // temporary folder, which is removed when main() returns.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());

    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(work.filePath(QStringLiteral("DATA")));
    window.FormCreate();
    addServers(table);
    table.first();
    showCentred(&window);
    settle(500);
    std::printf("font %s %g pt\n", qPrintable(app.font().family()), app.font().pointSizeF());
    std::printf("minimum size hint %dx%d, fixed size %dx%d\n", window.minimumSizeHint().width(),
                window.minimumSizeHint().height(), window.width(), window.height());

    auto *pages = window.findChild<QTabWidget *>();
    bool ok = save(window.grab(), out, "main-servers.png");
    pages->setCurrentIndex(1);
    window.settingsPage()->Rpt->clear();   // only what a walk writes
    window.settingsPage()->Rpt->append(QStringLiteral("Start kontroly: 127.0.0.1"));
    settle(200);
    // save() stands before ok, so a failed picture doesn't keep the later ones from being taken,
    // and one failure still leaves ok false to the end.
    ok = save(window.grab(), out, "main-settings.png") && ok;
    pages->setCurrentIndex(2);
    settle(200);
    ok = save(window.grab(), out, "main-advanced.png") && ok;

    QMenu *popup = window.trayIcon->menu();
    // popup() returns at once, where exec() would wait for the menu to close and leave no chance
    // to grab it.
    popup->popup(QPoint(40, 40));
    settle(300);
    ok = save(popup->grab(), out, "tray-menu.png") && ok;
    popup->hide();

    // Armed before showAbout(), so that the picture is taken and the box accepted even if that
    // call runs an event loop until the box closes.
    QTimer::singleShot(500, &window, [&] {
        ok = save(window.aboutBox()->grab(), out, "about.png") && ok;
        window.aboutBox()->accept();
    });
    window.showAbout();

    const QString alarmbox = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/alarmbox"));
    if (QFileInfo::exists(alarmbox)) {
        QProcess bar;
        // The widest service message beside a wide address, dated as on a Slovak desktop.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides every other locale variable, so LC_TIME would have no effect while it
        // is set.
        environment.remove(QStringLiteral("LC_ALL"));
        environment.insert(QStringLiteral("LC_TIME"), QStringLiteral("sk_SK.UTF-8"));
        bar.setProcessEnvironment(environment);
        bar.start(alarmbox, {QStringLiteral("192.168.100.254"), QStringLiteral("SMTP nedostupný !!!")});
        settle(1500);
        // The bar belongs to another process and can't be grabbed as a widget, so the whole
        // primary screen is taken.
        ok = save(QGuiApplication::primaryScreen()->grabWindow(0), out, "alert-bar.png") && ok;
        bar.kill();
        bar.waitForFinished(2000);
    } else {
        // A missing alarmbox leaves ok as it was: the exit code can still be 0.
        std::printf("alarmbox not built: no picture of the alert bar\n");
    }
    window.FormClose();
    return ok ? 0 : 1;
}
