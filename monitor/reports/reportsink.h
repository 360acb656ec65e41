#pragma once

#include "monitor/reports/reportbuffer.h"
#include "monitor/reports/reportlines.h"

#include <QObject>
#include <QString>

// Where a walk writes its servers, one at a time: the report buffer of the server being
// written, its report file on every save, and the report box. A report that cannot be made or
// written costs the record, not the monitoring: it is said once per walk and the walk goes on;
// lines that could not be written are tried again with the next save of the same report.
class ReportSink : public QObject, public ReportLines
{
    Q_OBJECT

public:
    explicit ReportSink(QObject *parent = nullptr);

    // A new walk: a report that cannot be written is said again.
    void walkStarted() { m_failureTold = false; }
    // The server whose lines come next, and its report file (made empty when missing).
    void open(const QString &path, const QString &server);

    QString HostEdit() const override { return m_server; }
    void appendToBuffer(const QString &line) override { m_displayMemo.append(line); }
    void appendToRpt(const QString &line) override { emit reportLine(line); }
    void SaveReport() override;
    bool hasUnsavedLines() const override { return !m_displayMemo.added().isEmpty(); }

    const ReportBuffer &DisplayMemo() const { return m_displayMemo; }   // the report buffer

signals:
    void reportLine(const QString &line);   // to `Rpt`
    void busy(bool hourglass);   // the mouse cursor, while a report is saved

private:
    void tellNotWritten(const QString &path, const QString &reason);

    ReportBuffer m_displayMemo;
    QString m_server;
    bool m_failureTold = false;
};
