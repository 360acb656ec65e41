// Preloaded (LD_PRELOAD) into the real sentinex by bench/startup.sh: ends the program once its
// event loop first turns after start-up, that is with the main window shown and idle, so that
// the measured start is the installed program's own, modules and all.
// With STARTUP_QUIT_AT=app it ends the process as soon as the application object is made
// instead: what loading the program and its libraries costs, without any window.
#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

namespace {

void quitOnceIdle()
{
    if (qgetenv("STARTUP_QUIT_AT") == "app")
        std::_Exit(0);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Qt calls pre-routines when the application object has been made.
[[gnu::constructor]] void addPreRoutine()
{
    qAddPreRoutine(quitOnceIdle);
}

}   // namespace
