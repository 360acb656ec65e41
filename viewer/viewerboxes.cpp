#include "viewerboxes.h"

#include "appfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

ViewerBoxes *installed = nullptr;

} // namespace

QString ViewerBoxes::programTitle() { return QFileInfo(AppFolder::executable()).completeBaseName(); }

void ViewerBoxes::plain(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ViewerBoxes::error(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool ViewerBoxes::yesNo(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString ViewerBoxes::saveFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

ViewerBoxes &ViewerBoxes::current()
{
    static ViewerBoxes real;
    return installed ? *installed : real;
}

void ViewerBoxes::install(ViewerBoxes *boxes) { installed = boxes; }
