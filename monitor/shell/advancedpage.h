#pragma once

#include "monitor/alerts/alertpolicy.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class MailSettingsBox;
class MetricsSettingsBox;
class QPushButton;
class QScrollArea;
class QSpinBox;

// The page "Rozšírené": when failures reach the alert channels, whether a recovery is told,
// whether an alert can be acknowledged and the desktop's notifications are a channel,
// how long before a certificate's end it is told,
// how many days of reports are kept, the metrics endpoint, whether a walk checks all servers
// at once and whether servers may be IPv6 ones. The engine reads what the page shows right now,
// saved or not, as for "Nastavenia".
// The sections scroll above the save button, which stays in sight.
class AdvancedPage : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedPage(QWidget *parent = nullptr);

    AlertPolicySettings policySettings() const;

    // What the store holds; a value absent or out of range shows its default.
    static AlertPolicySettings fromStore();

    QGroupBox *AlertGroup;
    QLabel *ConfirmLabel;
    QSpinBox *ConfirmSpin;
    QLabel *RemindLabel;
    QSpinBox *RemindSpin;
    QLabel *SlowLabel;
    QSpinBox *SlowSpin;   // "SlowEchoMs": 0, off
    QLabel *SlowWalksLabel;
    QSpinBox *SlowWalksSpin;   // "SlowEchoWalks"
    QCheckBox *OnePerOutage;
    QCheckBox *Recovery;
    QCheckBox *Acknowledge;   // a click on the bar or the notice's "Potvrdiť" holds reminders off
    QCheckBox *Notifications;   // the desktop's notifications as an alert channel
    MailSettingsBox *MailBox;   // port, TLS and login of the alert mail
    QGroupBox *AlertmanagerGroup;
    QLineEdit *AlertmanagerUrlEdit;   // "AlertmanagerUrl": empty, off
    QLineEdit *MonitorNameEdit;   // "MonitorName": empty, the host name
    QGroupBox *TlsGroup;
    QLabel *CertWarnLabel;
    QLineEdit *CertWarnDays;   // "21, 14, 7": days before a certificate's end that are told
    QGroupBox *ReportGroup;
    QLabel *KeepLabel;
    QSpinBox *KeepSpin;   // days of reports kept, 0: all
    MetricsSettingsBox *MetricsBox;
    QGroupBox *WalkGroup;
    QCheckBox *ConcurrentWalk;   // "Kontrolovať servery súbežne"; read from the store at each walk
    QCheckBox *Ipv6;   // "Servery aj cez IPv6"; read from the store at each walk
    QScrollArea *Sections;   // the groups above, top to bottom
    QPushButton *SaveButton;   // "Uložiť nastavenia"

public slots:
    void LoadSettings();
    // Throws StoreError.
    void SaveSettings();
    void saveClicked();

private:
    QScrollArea *scrolledSections();
    QGroupBox *alertSection();
    QGroupBox *tlsSection();
    QGroupBox *alertmanagerSection();
    QString alertmanagerProblem() const;
    void saveCertificateWarnDays();
    QGroupBox *reportSection();
    QGroupBox *walkSection();
};
