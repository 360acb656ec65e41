#include "messageboxes.h"

#include "apptitle.h"

#include <QMessageBox>
#include <QPushButton>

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

MessageBoxes &MessageBoxes::current()
{
    static MessageBoxes real;
    return installed ? *installed : real;
}

void MessageBoxes::install(MessageBoxes *boxes) { installed = boxes; }
