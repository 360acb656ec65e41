#pragma once

#include <QString>

#include <exception>
#include <functional>

class QObject;
class QWidget;

// The monitor's message boxes. Windows ask through this seam so that tests can answer
// in place of a user.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;

    // Application title as caption, one OK button, no icon.
    virtual void plain(QWidget *parent, const QString &text);
    // The standard error box: application title, OK, error icon, the error's own text.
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

    // The task-modal "Application Error" box of a start-up that cannot go on: it names the
    // error and gives its message.
    virtual void applicationError(const std::exception &error);
    static QString applicationErrorText(const std::exception &error);

    // The boxes in use; tests install their own.
    static MessageBoxes &current();
    static void install(MessageBoxes *boxes); // nullptr restores the real ones
};
