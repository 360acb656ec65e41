/*
 * Turns report failures into a line for the report box, so a ReportError from load() or save()
 * does not leave open() or SaveReport(). The lines stay in the buffer after a failed save.
 */
#include "monitor/reports/reportsink.h"

#include "monitor/reports/reporterror.h"

#include <QDir>

ReportSink::ReportSink(QObject *parent) : QObject(parent)
{}

void ReportSink::open(const QString &path, const QString &server)
{
    m_server = server;
    try {
        m_displayMemo.load(path);
    } catch (const ReportError &error) {
        tellNotWritten(path, error.reason());
    }
}

void ReportSink::SaveReport()
{
    emit busy(true);
    try {
        m_displayMemo.save();
    } catch (const ReportError &error) {
        tellNotWritten(m_displayMemo.path(), error.reason());
    }
    // Reached after a caught failure too, so the hourglass does not stay on.
    emit busy(false);
}

// A full report disk would otherwise fill the report box: once per walk.
void ReportSink::tellNotWritten(const QString &path, const QString &reason)
{
    // Sets the flag and tests its old value in one step; walkStarted() clears it.
    if (std::exchange(m_failureTold, true))
        return;
    emit reportLine(QStringLiteral("Report %1 sa nedá zapísať: %2").arg(QDir::toNativeSeparators(path), reason));
}
