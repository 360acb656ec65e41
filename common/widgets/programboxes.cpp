/*
 * Shows the program's messages and questions in two ways. The functions that run exec() keep the
 * box on the stack and return once it is answered; the open ones create it on the heap, return at
 * once and, for a question, pass the answer to a callback. Titles and the default answer come from
 * title() and noByDefault(), so both ways follow the same settings.
 */
#include "common/widgets/programboxes.h"

#include "common/widgets/filedialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

void ProgramBoxes::plain(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ProgramBoxes::error(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, parent);
    box.exec();
}

// Left alone, Qt makes Yes the default button.
void ProgramBoxes::setYesNoDefault(QMessageBox &box) const
{
    if (!noByDefault())
        return;
    // Enter and Escape then both answer No, so Yes takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
}

bool ProgramBoxes::yesNo(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    setYesNoDefault(box);
    return box.exec() == QMessageBox::Yes;
}

bool ProgramBoxes::okCancel(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Storno"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // The buttons are made by hand for their fixed texts, so the answer is told by comparing the
    // button clicked, not by a standard button code. Escape counts as Storno, the only button with
    // the reject role.
    return box.clickedButton() == ok;
}

namespace {

QMessageBox *openBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                     QMessageBox::StandardButtons buttons, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, buttons, parent);
    // The box deletes itself once closed, so callers must not keep the pointer beyond that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

}   // namespace

void ProgramBoxes::openPlain(QWidget *parent, const QString &text)
{
    openBox(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, parent)->open();
}

void ProgramBoxes::openError(QWidget *parent, const QString &text)
{
    openBox(QMessageBox::Critical, title(), text, QMessageBox::Ok, parent)->open();
}

void ProgramBoxes::openYesNo(QWidget *parent, const QString &caption, const QString &text, QObject *context,
                             std::function<void(bool)> answered)
{
    QMessageBox *box = openBox(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    setYesNoDefault(*box);
    // The deletion on close is deferred to the event loop, so the box can still be asked here. If
    // context is destroyed first, the connection goes with it and answered is not called.
    QObject::connect(box, &QDialog::finished, context, [box, answered = std::move(answered)] {
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

QString ProgramBoxes::saveFileName(QWidget *parent, const QString &title, const QString &filter)
{
    // The dialog does not ask before an existing file is chosen; the caller gets its name like any
    // other.
    return FileDialogs::saveFileName(parent, title, QString(), filter, QFileDialog::DontConfirmOverwrite);
}

void ProgramBoxes::applicationError(const std::exception &error)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), applicationErrorText(error),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString ProgramBoxes::applicationErrorText(const std::exception &error)
{
    // std::exception is polymorphic, so typeid gives the class actually thrown: a
    // std::runtime_error with the text "x" reads "std::runtime_error: x".
    const char *mangled = typeid(error).name();
    int status = -1;
    // __cxa_demangle() allocates its result with malloc(), hence free() as the deleter. When it
    // fails, the raw type name is shown instead.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    const QString kind = QString::fromLatin1(status == 0 && name ? name.get() : mangled);
    return QStringLiteral("%1: %2").arg(kind, QString::fromUtf8(error.what()));
}
