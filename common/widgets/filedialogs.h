#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// The programs' file dialogs: Qt's own dialog, so that every text in it is Slovak (its captions
// come from the Slovak Qt texts; sizes, kinds and dates of files are written here), with each
// column wide enough for what it shows once the folder is read.
namespace FileDialogs {

// For a dialog made by hand, before it is shown.
void prepare(QFileDialog &dialog);

// As QFileDialog's functions of the same purpose; empty when the user cancels.
QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter);
QString saveFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                     QFileDialog::Options options = {});
QString existingFolder(QWidget *parent, const QString &title, const QString &folder);

}   // namespace FileDialogs
