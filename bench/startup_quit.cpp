// Preloaded (LD_PRELOAD) into the real sentinex by bench/startup.sh: ends the program once its
// event loop first turns after start-up, that is with the main window shown and idle, so that
// the measured start is the installed program's own, modules and all.
#include <QCoreApplication>
#include <QTimer>

namespace {

void quitOnceIdle()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Qt calls pre-routines when the application object has been made.
[[gnu::constructor]] void addPreRoutine()
{
    qAddPreRoutine(quitOnceIdle);
}

} // namespace
