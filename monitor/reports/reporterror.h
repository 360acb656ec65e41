#pragma once

#include "common/programerror.h"

class QFileDevice;

// A report folder or file that could not be made, read or written.
class ReportError : public ProgramError
{
public:
    explicit ReportError(const QString &message, int systemError = 0)
        : ProgramError(message)
        , m_systemError(systemError)
    {}

    // "<what> "<path>". <why>" for a failed call on file; errno is taken as it stands, so this
    // comes first after the failure.
    static ReportError ofFile(const char *what, const QString &path, const QFileDevice &file);
    // The same for a call that left its cause in systemError (an errno).
    static ReportError ofSystem(const char *what, const QString &path, int systemError);

    // The errno of the failed call, 0 when none is known.
    int systemError() const { return m_systemError; }
    // Why, in the words of the report box: "disk je plný" for a full disk.
    QString reason() const;

private:
    int m_systemError;
};
