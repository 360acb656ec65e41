#pragma once

#include "livesettings.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QToolButton;

// The page "Nastavenia": shows the settings store and the recipients file, saves them, and
// is the live settings the engine reads while it runs.
class SettingsPage : public QWidget, public LiveSettings
{
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // LiveSettings
    QString intervalText() const override;
    bool warningWindows() const override;
    QString externalProgram() const override;
    QStringList recipients() const override;
    QString reportRootText() const override;

    // Where the recipients file lives: sentimail.txt beside the program unless set.
    void setRecipientsPath(const QString &path);
    QString recipientsPath() const;

    QLabel *Label2;
    QSpinBox *Spin;
    QGroupBox *GroupBox1;
    QLineEdit *DE;             // directory edit: its text is the report folder
    QAction *DEBrowse;         // the folder button inside DE
    QGroupBox *GroupBox2;
    QLabel *Label1;
    QListWidget *ListBox1;
    QToolButton *SpeedButton3; // "Pridať"
    QToolButton *SpeedButton4; // "Vymazať"
    QLabel *Label3;
    QLineEdit *Edit3;          // SMTP server
    QLabel *Label4;
    QLineEdit *Edit2;          // SMTP account, hidden
    QCheckBox *VO;
    QLabel *Label5;
    QLineEdit *Edit4;          // external program
    QPushButton *Button3;      // "..."
    QToolButton *SpeedButton1; // "X"
    QLabel *Label6;
    QTextEdit *Rpt;
    // One line at the end of `Rpt`, as plain text whatever it looks like.
    void appendToRpt(const QString &line);
    QPushButton *Button1;      // "Uložiť nastavenia"

public slots:
    // Fills the page from the store and the recipients file; errors are shown, never thrown.
    void LoadSettings();
    // Saves the page; throws StoreError and stops at the step that failed.
    void SaveSettings();
    void Button1Click();       // SaveSettings with the standard error box
    void Button3Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DEBrowseClick();
    // Menu "Nástroje": "Spúšťať pri štarte " and "Nespúšťať pri štarte ".
    void Spapritarte1Click();
    void Nespapritarte1Click();

protected:
    // Dialog seams: tests answer in place of a user. Empty text means Cancel.
    virtual QString askProgramFile(const QString &startFolder);
    virtual QString askFolder(const QString &startFolder);
    virtual QString askRecipient();

private:
    void build();
    void buildAlertGroup();
    static int intervalFromStore(const QString &text);
    int intervalToSave() const;
    void pause(int ms);

    QString m_recipientsPath;
};
