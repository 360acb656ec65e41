#include "messageboxes.h"

#include "apptitle.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

MessageBoxes *installed = nullptr;

} // namespace

void MessageBoxes::plain(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxes::error(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxes::yesNo(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxes::okCancel(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Storno"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

namespace {

QMessageBox *openBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                     QMessageBox::StandardButtons buttons, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

void MessageBoxes::openPlain(QWidget *parent, const QString &text)
{
    openBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, parent)->open();
}

void MessageBoxes::openError(QWidget *parent, const QString &text)
{
    openBox(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, parent)->open();
}

void MessageBoxes::openYesNo(QWidget *parent, const QString &caption, const QString &text, QObject *context,
                             std::function<void(bool)> answered)
{
    QMessageBox *box = openBox(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    QObject::connect(box, &QDialog::finished, context, [box, answered = std::move(answered)] {
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

MessageBoxes &MessageBoxes::current()
{
    static MessageBoxes real;
    return installed ? *installed : real;
}

void MessageBoxes::install(MessageBoxes *boxes) { installed = boxes; }

void MessageBoxes::applicationError(const std::exception &error)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), applicationErrorText(error),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString MessageBoxes::applicationErrorText(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = -1;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    const QString kind = QString::fromLatin1(status == 0 && name ? name.get() : mangled);
    return QStringLiteral("%1: %2").arg(kind, QString::fromUtf8(error.what()));
}
