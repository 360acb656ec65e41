#pragma once

#include <QString>

class QWidget;

// The viewer's message boxes and its save dialog. Windows ask through this seam so that
// tests can answer in place of a user.
class ViewerBoxes
{
public:
    virtual ~ViewerBoxes() = default;

    // Program title as caption, one OK button, no icon.
    virtual void plain(QWidget *parent, const QString &text);
    // The standard error box: program title, OK, error icon, the error's own text.
    virtual void error(QWidget *parent, const QString &text);
    // Yes/No without icon, No the default button (Enter and Escape answer No); true on Yes.
    virtual bool yesNo(QWidget *parent, const QString &caption, const QString &text);
    // A file to save to, or empty on Cancel. Replacing an existing file asks nothing and a
    // name without extension stays so.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter);

    // The program's title: its file name without folder and extension.
    static QString programTitle();

    static ViewerBoxes &current();
    static void install(ViewerBoxes *boxes);   // nullptr restores the real ones
};
