/*
 * Builds the report error texts from a sentence, the path in native form and the cause, and keeps
 * the errno beside them so that reason() can word the cause again for the report box.
 */
#include "monitor/reports/reporterror.h"

#include "common/systemerrortext.h"

#include <QDir>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace {

// what: the sentence with %1 for the file.
QString failure(const char *what, const QString &path, const QString &reason)
{
    return QString::fromUtf8(what).arg(QDir::toNativeSeparators(path)) + QLatin1Char(' ') + reason;
}

}   // namespace

ReportError ReportError::ofFile(const char *what, const QString &path, const QFileDevice &file)
{
    // Copied before failure() runs, since building the strings may change errno.
    const int systemError = errno;
    return ReportError(failure(what, path, file.errorString()), systemError);
}

ReportError ReportError::ofSystem(const char *what, const QString &path, int systemError)
{
    return ReportError(failure(what, path, QString::fromLocal8Bit(std::strerror(systemError))), systemError);
}

QString ReportError::reason() const
{
    return m_systemError == 0 ? message() : SystemErrorText::of(m_systemError);
}
