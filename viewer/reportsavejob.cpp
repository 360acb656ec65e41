/*
 * Builds the rich text in memory over many steps and touches the file only in the last one. m_next
 * is both the place to go on from and the progress reported.
 */
#include "viewer/reportsavejob.h"

#include "common/safefilewrite.h"
#include "viewer/reportlines.h"
#include "viewer/reporttext.h"
#include "viewer/viewererror.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

// Lines added between two looks at the clock.
constexpr qsizetype LinesPerLook = 256;

}   // namespace

QString ReportSaveJob::progressLabel()
{
    return QStringLiteral("Ukladá sa report ...");
}

ReportSaveJob::ReportSaveJob(const ReportLines &lines, const QString &fileName, qsizetype sizeHint, QWidget *window)
    : WindowJob(window, progressLabel(), lines.count())
    , m_lines(lines)
    , m_fileName(fileName)
    , m_rtf(sizeHint)
{}

bool ReportSaveJob::step()
{
    QElapsedTimer clock;
    clock.start();
    const qsizetype count = m_lines.count();
    const qsizetype stop = std::min(count, m_next + LinesPerStep);
    // The clock is read only between batches, so a step can overrun its slice by one batch; 600
    // remaining lines go in as 256, 256 and 88.
    while (m_next < stop && !clock.hasExpired(Slice.count())) {
        const qsizetype last = std::min(stop, m_next + LinesPerLook);
        ReportText::addSavedLines(m_rtf, m_lines, m_next, last);
        m_next = last;
    }
    if (m_next < count)
        return false;
    // Reached in the step that adds the last line, and at once for a report without lines.
    write();
    return true;
}

void ReportSaveJob::write()
{
    SafeFileWrite file(m_fileName);
    if (!file.write(m_rtf.finish())) {
        const QString what = file.failedToCreate() ? QStringLiteral("Súbor \"%1\" sa nedá vytvoriť. %2")
                                                   : QStringLiteral("Do súboru \"%1\" sa nedá zapísať. %2");
        throw ViewerError(what.arg(QDir::toNativeSeparators(m_fileName), file.errorString()));
    }
}
