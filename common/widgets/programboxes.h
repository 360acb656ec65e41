#pragma once

#include <QString>

#include <exception>
#include <functional>

class QMessageBox;
class QObject;
class QWidget;

// A program's message boxes and its save dialog. Windows ask through their program's seam
// (BoxesInUse below) so that tests can answer in place of a user.
class ProgramBoxes
{
public:
    virtual ~ProgramBoxes() = default;

    // The program's title as caption, one OK button, no icon.
    virtual void plain(QWidget *parent, const QString &text);
    // The standard error box: the program's title, OK, error icon, the error's own text.
    virtual void error(QWidget *parent, const QString &text);
    // Yes/No box without icon; true on Yes.
    virtual bool yesNo(QWidget *parent, const QString &caption, const QString &text);
    // "OK"/"Storno" question box; true on OK.
    virtual bool okCancel(QWidget *parent, const QString &caption, const QString &text);

    // The same boxes without a nested event loop: they open window-modal and the call
    // returns at once, so a bounded wait that opens one still ends on time. The box
    // deletes itself when closed.
    virtual void openPlain(QWidget *parent, const QString &text);
    virtual void openError(QWidget *parent, const QString &text);
    // answered(true on Yes) runs once the user has answered, and only while context lives.
    virtual void openYesNo(QWidget *parent, const QString &caption, const QString &text, QObject *context,
                           std::function<void(bool)> answered);

    // A file to save to, or empty on Cancel. Replacing an existing file asks nothing and a
    // name without extension stays so.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter);

    // The task-modal "Application Error" box of a start-up that cannot go on: it names the
    // error and gives its message.
    virtual void applicationError(const std::exception &error);
    static QString applicationErrorText(const std::exception &error);

protected:
    // The caption of the plain and error boxes.
    virtual QString title() const = 0;
    // True: Enter and Escape answer a Yes/No question No. False: Enter answers Yes.
    virtual bool noByDefault() const { return false; }

private:
    void setYesNoDefault(QMessageBox &box) const;
};

// Which boxes a program's windows use: its own (Real), or the ones a test installs.
template<class Real>
class BoxesInUse
{
public:
    static ProgramBoxes &current()
    {
        static Real real;
        ProgramBoxes *boxes = installed();
        return boxes ? *boxes : real;
    }
    static void install(ProgramBoxes *boxes) { installed() = boxes; }   // nullptr restores the real ones

private:
    static ProgramBoxes *&installed()
    {
        static ProgramBoxes *boxes = nullptr;
        return boxes;
    }
};
