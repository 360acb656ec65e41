/*
 * Shows one report at a time in a modal window. OpenReport copies the file, fills m_lines through
 * a ReportReader and blocks in exec(); a small report is read whole into textView, a larger one
 * reaches linesView over turns of a timer. Saving and printing first read what is still to come,
 * then hand m_lines to a WindowJob, one job at a time. The reader, linesView and the jobs share
 * m_lines, so jobs and loading must stop before the lines are cleared.
 */
#include "viewer/reportwindow.h"

#include "common/appfolder.h"
#include "common/filenames.h"
#include "common/widgets/busycursor.h"
#include "viewer/nativename.h"
#include "viewer/reportlinesview.h"
#include "viewer/reportprinter.h"
#include "viewer/reportprintjob.h"
#include "viewer/reportreader.h"
#include "viewer/reportsavejob.h"
#include "viewer/viewerboxes.h"
#include "viewer/viewererror.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

// Pieces read between two turns of the event loop.
constexpr int PiecesPerStep = 4;
// Text given to the text edit at a time: a block each, see appendPiece.
constexpr qsizetype EditPieceChars = 32 * 1024;

// Appends a piece of report text. A block for every line costs the document far more than
// the text itself, so the lines of one piece share a block, separated by line separators;
// the control shows, copies and gives back (toPlainText) both as line breaks.
void appendPiece(QTextCursor &cursor, QString piece)
{
    // The final "\n" is left out of the loop: "a\nb\n" becomes one block with a, a line separator
    // and b, and the next piece starts a new block.
    const qsizetype last = piece.endsWith(u'\n') ? piece.size() - 1 : piece.size();
    for (qsizetype i = 0; i < last; ++i)
        if (piece.at(i) == u'\n')
            piece[i] = QChar::LineSeparator;
    cursor.insertText(piece);   // its final "\n" ends the block
}

}   // namespace

QString ReportWindow::printQuestion()
{
    return QStringLiteral("Má sa report vytlačiť ?");
}
QString ReportWindow::copyFailedMessage()
{
    return QStringLiteral("Nepodarilo sa prekopirovat subor Reportu!!!");
}

ReportWindow::ReportWindow(QWidget *parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint)
    , m_programFolder(AppFolder::path())
    , m_fallbackFolder(PrivateCopy::defaultFallbackFolder())
{
    setObjectName(QStringLiteral("reportWindow"));
    setModal(true);
    resize(544, 375);
    move(191, 107);

    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("Súbor"));
    saveAsAction = file->addAction(QStringLiteral("Uložiť ako ..."), this, &ReportWindow::saveAs);
    file->addSeparator();
    printAction = file->addAction(QStringLiteral("Tlačiť ..."), this, &ReportWindow::print);
    file->addSeparator();
    closeAction = file->addAction(QStringLiteral("Koniec"), this, &ReportWindow::closeReport);
    saveAsAction->setObjectName(QStringLiteral("saveAsAction"));
    printAction->setObjectName(QStringLiteral("printAction"));
    closeAction->setObjectName(QStringLiteral("closeAction"));

    textView = new QTextEdit(this);
    textView->setObjectName(QStringLiteral("textView"));
    textView->setReadOnly(true);
    textView->setAcceptRichText(false);
    textView->setLineWrapMode(QTextEdit::WidgetWidth);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView->setUndoRedoEnabled(false);   // read-only: an undo record per piece would only cost memory
    linesView = new ReportLinesView(this);
    linesView->setObjectName(QStringLiteral("linesView"));
    linesView->hide();

    // With an interval of 0 the timer fires once the waiting events are handled; each loading step
    // starts it again, so the window answers between steps.
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &ReportWindow::loadMore);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(textView);
    layout->addWidget(linesView);
}

ReportWindow::~ReportWindow()
{
    // The job is a child, and QObject deletes children only after m_lines is destroyed, so a
    // running job has to be dropped first.
    stopWorking();
}

void ReportWindow::setCopyFolders(const QString &programFolder, const QString &fallbackFolder)
{
    m_programFolder = programFolder;
    m_fallbackFolder = fallbackFolder;
}

void ReportWindow::OpenReport(const QString &path)
{
    std::error_code ec;
    // With an error_code a path that cannot be looked up gives false instead of throwing.
    if (!std::filesystem::is_regular_file(NativeName::path(path), ec))
        return;
    const QString fileName = NativeName::display(path.mid(path.lastIndexOf(u'/') + 1));
    // Only the last suffix is dropped: "a.b.txt" gives "a.b".
    setWindowTitle(FromFileName(QFileInfo(fileName).completeBaseName()));
    m_reportFileName = fileName;

    // Held locally until the report has loaded, so copyPath() stays empty when loading fails.
    auto copy = std::make_unique<PrivateCopy>(m_programFolder, m_fallbackFolder);
    if (!copy->make(path)) {
        ViewerBoxes::current().plain(parentWidget(), copyFailedMessage());
        return;
    }
    textView->clear();
    try {
        m_reader = std::make_unique<ReportReader>(copy->path(), m_lines);
        if (QFileInfo(copy->path()).size() <= TextEditBytes) {
            loadRest();
            showInTextEdit();
        } else {
            m_busy = std::make_unique<BusyCursor>();
            textView->hide();
            linesView->show();
            linesView->setLines(&m_lines);   // the first piece is there: the first screen shows at once
            if (m_reader->atEnd())
                stopLoading();
            else
                m_loadTimer.start();
        }
    } catch (const ProgramError &error) {
        // The reader has the copy open, so it goes before the copy is deleted.
        stopLoading();
        copy.reset();   // a copy that cannot be shown is of no use to anyone
        ViewerBoxes::current().error(parentWidget(), error.message());
        return;
    }
    m_copy = std::move(copy);
    exec();
    // The order counts: a job and the reader use m_lines, and the reader may still have the copy
    // open, so both stop before the copy is deleted; linesView lets go of the lines before they
    // are cleared.
    stopWorking();
    stopLoading();
    m_copy.reset();   // deletes the copy
    textView->clear();
    linesView->setLines(nullptr);
    linesView->hide();
    textView->show();
    m_lines.clear();
}

void ReportWindow::showInTextEdit()
{
    const QString text = m_lines.text();
    QTextCursor cursor(textView->document());
    for (qsizetype at = 0; at < text.size();) {
        // The search starts 32768 characters on, so a piece ends with a whole line: with the next
        // "\n" at 32800, the piece is characters 0 to 32800 and the next starts at 32801. Without
        // a further "\n" the rest is one piece.
        qsizetype end = text.indexOf(u'\n', at + EditPieceChars);
        end = end < 0 ? text.size() : end + 1;
        appendPiece(cursor, text.mid(at, end - at));
        at = end;
    }
}

void ReportWindow::loadStep()
{
    if (!m_reader)
        return;
    // At most 4 pieces of 256 KiB, 1 MiB in all, come in a turn, and the view is told once for all
    // of them.
    for (int i = 0; i < PiecesPerStep && !m_reader->atEnd(); ++i)
        m_reader->next();
    linesView->linesChanged();
    if (m_reader->atEnd())
        stopLoading();
    else
        m_loadTimer.start();
}

void ReportWindow::loadRest()
{
    if (!m_reader)
        return;
    while (!m_reader->atEnd())
        m_reader->next();
    // While a small report is being opened, linesView has no lines and need not be told;
    // showInTextEdit fills the other view afterwards.
    if (linesView->lines())
        linesView->linesChanged();
    stopLoading();
}

void ReportWindow::loadMore()
{
    // The timer calls this, so no caller could catch the error. Closing the window ends exec(),
    // and OpenReport then cleans up.
    try {
        loadStep();
    } catch (const ProgramError &error) {
        stopLoading();
        ViewerBoxes::current().error(this, error.message());
        close();
    }
}

// Dropping the reader is also what makes loading() false. With nothing loading, a call changes
// nothing.
void ReportWindow::stopLoading()
{
    m_loadTimer.stop();
    m_reader.reset();
    m_busy.reset();
}

void ReportWindow::saveAs()
{
    // The menu action is disabled during a job, but this is a public slot and can be called
    // directly.
    if (working())
        return;
    const QString fileName = ViewerBoxes::current().saveFileName(this, QStringLiteral("Report uložiť ako"),
                                                                 QStringLiteral("Textové súbory *TXT (*.txt)"));
    if (fileName.isEmpty())
        return;
    WindowJob *job = nullptr;
    try {
        BusyCursor busy;   // until the job shows its own
        // A job must see the whole report and its lines may not change while it runs, so the rest
        // is read before the job is made.
        loadRest();
        job = new ReportSaveJob(m_lines, fileName, m_copy ? QFileInfo(m_copy->path()).size() : 0, this);
    } catch (const ProgramError &error) {
        ViewerBoxes::current().error(this, error.message());
        return;
    }
    run(job);
}

void ReportWindow::print()
{
    if (working() || !ViewerBoxes::current().yesNo(this, QStringLiteral("SENTINEX"), printQuestion()))
        return;
    WindowJob *job = nullptr;
    try {
        BusyCursor busy;   // until the job shows its own
        loadRest();
        // Reading the rest, finding the printer and beginning the job can each throw; run() is
        // reached only when all three have succeeded.
        job = new ReportPrintJob(m_lines, m_reportFileName, PrinterSource::current().defaultPrinter(), this);
    } catch (const ProgramError &error) {
        ViewerBoxes::current().error(this, error.message());
        return;
    }
    run(job);
}

void ReportWindow::run(WindowJob *job)
{
    m_job = job;
    // Connected before start(), so that an end signalled during start() is not missed.
    connect(m_job, &WindowJob::ended, this, &ReportWindow::jobEnded);
    saveAsAction->setEnabled(false);
    printAction->setEnabled(false);
    m_job->start();
}

void ReportWindow::jobEnded(WindowJob::Outcome outcome, const QString &error)
{
    // The job is still sending its signal, so it is deleted only later. m_job is cleared before
    // the error box opens, so working() is already false while the box is up.
    m_job->deleteLater();
    m_job = nullptr;
    saveAsAction->setEnabled(true);
    printAction->setEnabled(true);
    if (outcome == WindowJob::Outcome::Failed)
        ViewerBoxes::current().error(this, error);
}

void ReportWindow::stopWorking()
{
    if (m_job)
        m_job->cancel();
}

void ReportWindow::done(int result)
{
    // QDialog sends accept(), reject() and the close button through done(), so a job is dropped
    // whichever way the window closes.
    stopWorking();
    QDialog::done(result);
}

void ReportWindow::closeReport()
{
    close();
}
