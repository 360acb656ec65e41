#pragma once

#include "monitor/settings/storebackedsettings.h"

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
class SettingsPage : public QWidget, public StoreBackedSettings
{
    Q_OBJECT

public:
    // The page's size, whatever the font: its places are fixed.
    static constexpr QSize Size{480, 340};

    // What the page shows after loading: the store's values and the recipient list.
    struct Stored
    {
        bool alert = false;   // "alert": `warningWindowsBox`
        QString smtp;   // "SMTP": `mailAccountEdit`
        QString smtpServer;   // "SMTPMeno": `mailServerEdit`
        QString externalProgram;   // "ExtProgram": `externalProgramEdit`
        QString reportRoot;   // "Dir": `reportFolderEdit`
        int interval = 60;   // "Interval", brought into 1..720
        QStringList recipients;   // `recipientList`
        QString failure;   // why the recipient list could not be read or made
    };
    // Reads the store, made when missing, and the recipient list, made empty when missing.
    static Stored readStored(const QString &recipientsPath);
    // The text `intervalSpin` shows for a stored interval.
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

    QLabel *intervalLabel;
    QSpinBox *intervalSpin;
    QGroupBox *reportFolderGroup;
    QLineEdit *reportFolderEdit;   // directory edit: its text is the report folder
    QAction *reportFolderBrowse;   // the folder button inside reportFolderEdit
    QGroupBox *mailGroup;
    QLabel *recipientsLabel;
    QListWidget *recipientList;
    QToolButton *addRecipientButton;   // "Pridať"
    QToolButton *removeRecipientButton;   // "Vymazať"
    QLabel *mailServerLabel;
    QLineEdit *mailServerEdit;   // SMTP server
    QLabel *mailAccountLabel;
    QLineEdit *mailAccountEdit;   // SMTP account, hidden
    QCheckBox *warningWindowsBox;
    QLabel *externalProgramLabel;
    QLineEdit *externalProgramEdit;   // external program
    QPushButton *browseProgramButton;   // "..."
    QToolButton *clearProgramButton;   // "X"
    QLabel *reportLabel;
    ReportBox *Rpt;
    QPushButton *saveButton;   // "Uložiť nastavenia"

public slots:
    // Fills the page from the store and the recipients file; errors are shown, never thrown.
    void LoadSettings();
    // Fills the page with what was read; what was typed goes.
    void showStored(const Stored &values);
    // Saves the page; throws StoreError and stops at the step that failed.
    void SaveSettings();
    void saveWithErrorBox();   // SaveSettings with the standard error box
    void browseProgram();
    void clearProgram();
    void addRecipient();
    void removeRecipient();
    void browseReportFolder();

public:
    // Menu "Nástroje": "Spúšťať pri štarte " and "Nespúšťať pri štarte ".
    static void startWithSession();
    static void stopStartingWithSession();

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
