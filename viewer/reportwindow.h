#pragma once

#include "viewer/privatecopy.h"
#include "viewer/reportlines.h"
#include "viewer/windowjob.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>

class BusyCursor;
class QAction;
class QTextEdit;
class ReportLinesView;
class ReportReader;

// The report window: shows a private copy of one report, read-only, and saves it as rich
// text or prints it. Lives for the whole run and stays hidden between openings.
class ReportWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ReportWindow(QWidget *parent = nullptr);
    ~ReportWindow() override;

    // Up to this size a report shows in a text edit, read whole before the window shows.
    static constexpr qint64 TextEditBytes = 256 * 1024;

    // Shows the report modally and returns when the window has closed; the copy is gone
    // then. A report that no longer exists shows nothing. A larger report shows in a view
    // that lays out only the lines on screen; it is read piece by piece while the window is
    // already shown, under the busy cursor.
    void OpenReport(const QString &path);
    // True while the report is still being read into the window.
    bool loading() const { return m_reader != nullptr; }
    // True while the report prints or is saved; the window answers meanwhile.
    bool working() const { return m_job != nullptr; }

    // Where the private copy goes; the program folder and the user's cache folder unless
    // set otherwise.
    void setCopyFolders(const QString &programFolder, const QString &fallbackFolder);
    // The copy of the report now shown; empty when none is open.
    QString copyPath() const { return m_copy ? m_copy->path() : QString(); }
    // File name of the report now shown (name and extension): the print job's title.
    QString reportFileName() const { return m_reportFileName; }

    static QString printQuestion();
    static QString copyFailedMessage();

    QTextEdit *textView = nullptr;
    ReportLinesView *linesView = nullptr;   // textView for a report larger than TextEditBytes
    QAction *saveAsAction = nullptr;   // "Uložiť ako ..."
    QAction *printAction = nullptr;   // "Tlačiť ..."
    QAction *closeAction = nullptr;   // "Koniec"

public slots:
    void saveAs();
    void print();
    void closeReport();

    // Closing drops a job still printing or saving, so the report never closes under it.
    void done(int result) override;

private:
    void run(WindowJob *job);
    void jobEnded(WindowJob::Outcome outcome, const QString &error);
    void stopWorking();
    void showInTextEdit();
    void loadStep();   // throws ViewerError when the copy cannot be read
    void loadMore();
    void loadRest();   // throws ViewerError when the copy cannot be read
    void stopLoading();

    QString m_programFolder;
    QString m_fallbackFolder;
    QString m_reportFileName;
    std::unique_ptr<PrivateCopy> m_copy;
    ReportLines m_lines;
    std::unique_ptr<ReportReader> m_reader;
    std::unique_ptr<BusyCursor> m_busy;
    QTimer m_loadTimer;
    WindowJob *m_job = nullptr;   // a child; deleted later, see WindowJob::ended
};
