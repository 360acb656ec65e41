#pragma once

#include "monitor/engine/livesettings.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class ReportBox;

// The page "Nastavenia": shows the settings store and the recipients file, saves them, and
// is the live settings the engine reads while it runs.
class SettingsPage : public QWidget, public LiveSettings
{
    Q_OBJECT

public:
    // The page's size, whatever the font: its places are fixed.
    static constexpr QSize Size{480, 340};

    // What the page shows after loading: the store's values and the recipient list.
    struct Stored
    {
        bool alert = false;        // "alert": `VO`
        QString smtp;              // "SMTP": `Edit2`
        QString smtpServer;        // "SMTPMeno": `Edit3`
        QString externalProgram;   // "ExtProgram": `Edit4`
        QString reportRoot;        // "Dir": `DE`
        int interval = 60;         // "Interval", brought into 1..720
        QStringList recipients;    // `ListBox1`
        QString failure;           // why the recipient list could not be read or made
    };
    // Reads the store, made when missing, and the recipient list, made empty when missing.
    static Stored readStored(const QString &recipientsPath);
    // The text `Spin` shows for a stored interval.
    static QString intervalShown(int stored);
    // What a line edit of the page keeps of a stored text: no more than its default length.
    static QString fieldShown(const QString &stored);
    // The standard error box when the recipient list could not be read or made.
    static void tellFailure(QWidget *parent, const Stored &values);

    // The page puts `report` in its place; without one it makes its own.
    explicit SettingsPage(ReportBox *report = nullptr, QWidget *parent = nullptr);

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
    ReportBox *Rpt;
    QPushButton *Button1;      // "Uložiť nastavenia"

public slots:
    // Fills the page from the store and the recipients file; errors are shown, never thrown.
    void LoadSettings();
    // Fills the page with what was read; what was typed goes.
    void showStored(const Stored &values);
    // Saves the page; throws StoreError and stops at the step that failed.
    void SaveSettings();
    void Button1Click();       // SaveSettings with the standard error box
    void Button3Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DEBrowseClick();

public:
    // Menu "Nástroje": "Spúšťať pri štarte " and "Nespúšťať pri štarte ".
    static void Spapritarte1Click();
    static void Nespapritarte1Click();

protected:
    // Dialog seams: tests answer in place of a user. Empty text means Cancel.
    virtual QString askProgramFile(const QString &startFolder);
    virtual QString askFolder(const QString &startFolder);
    virtual QString askRecipient();

private:
    void build(ReportBox *report);
    void buildAlertGroup();
    int intervalToSave() const;
    void pause(int ms);

    QString m_recipientsPath;
};
