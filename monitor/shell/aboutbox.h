#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "O programe": the product, its version, where to write for support and who made it.
// Made on first use and kept for the rest of the run.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget *parent = nullptr);

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Comments;
    QLabel *supportAddressLabel;   // support address, a mailto: link
    QLabel *authorCaption;
    QLabel *authorLabel;   // author's name
    QPushButton *OKButton;

    static QString supportNote();

public slots:
    void openSupportAddress();
    void okClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
