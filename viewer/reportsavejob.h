#pragma once

#include "viewer/rtfwriter.h"
#include "viewer/windowjob.h"

class ReportLines;

// A report saved as rich text on the event loop: the document is built some lines at a
// time and written in one go at the end, through a temporary file, so that a job that
// fails or is dropped leaves the chosen file as it was.
class ReportSaveJob : public WindowJob
{
    Q_OBJECT

public:
    // A step adds at most this many lines, or fewer when its time is up.
    static constexpr qsizetype LinesPerStep = 2048;

    // The lines must stay as they are until the job has ended; sizeHint is the report's size.
    ReportSaveJob(const ReportLines &lines, const QString &fileName, qsizetype sizeHint, QWidget *window);

    static QString progressLabel();

private:
    bool step() override;   // throws ViewerError when the file cannot be written
    qsizetype progress() const override { return m_next; }
    void drop() override {}

    void write();

    const ReportLines &m_lines;
    QString m_fileName;
    RtfWriter::Lines m_rtf;
    qsizetype m_next = 0;
};
