#pragma once

#include <QString>

// A part of a program in a file of its own beside the executable, loaded at its first use, so
// that the libraries it needs cost nothing to a run that never uses it. Never unloaded.
class ProgramModule
{
public:
    explicit ProgramModule(const QString &fileName);   // "sentinex-sound.so"

    // The module's function of that name, the module loaded on the first call; null when the
    // module is missing, cannot be loaded or lacks it, and problem() then says why.
    using Function = void (*)();
    Function entry(const char *name);
    QString problem() const { return m_problem; }

    // The folder of the running executable, also before any application object exists.
    static QString folder();

private:
    QString m_fileName;
    void *m_handle = nullptr;
    QString m_problem;
};
