#pragma once

#include <QString>

#include <exception>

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

    // The task-modal "Application Error" box of a start-up that cannot go on: it names the
    // error and gives its message.
    virtual void applicationError(const std::exception &error);
    static QString applicationErrorText(const std::exception &error);

    // The boxes in use; tests install their own.
    static MessageBoxes &current();
    static void install(MessageBoxes *boxes); // nullptr restores the real ones
};
