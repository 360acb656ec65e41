#pragma once

#include "monitor/checks/certificatefault.h"
#include "monitor/checks/checktransport.h"
#include "monitor/checks/dialogue.h"
#include "monitor/data/checkfields.h"
#include "monitor/data/recordrules.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>

#include <QLatin1StringView>
#include <QString>

#include <chrono>
#include <optional>

// What one check of a service is asked to do: where, as whom, and how long it may wait.
struct CheckRequest
{
    QString host;   // the address (or name) to connect to
    QString serverName;   // the entry's name as written, for what the request names (HTTP's Host)
    quint16 port = 0;
    QString user;   // for the checks that log in
    QString password;
    QString heloName;   // the name a mail check introduces itself with
    QMap<QString, QString> options;   // the check's own options as the entry holds them, by field name
    // Plain: as ever. Implicit: TLS as soon as the connection stands. StartTls*: the protocol's
    // own command switches (when not offered: on in plain, or a failure when required).
    enum class Tls {
        Plain,
        Implicit,
        StartTlsOffered,
        StartTlsRequired
    } tls = Tls::Plain;
    QString peerName;   // the name the certificate must bear, sent as SNI; empty: host
    QByteArray trustedFingerprint;   // SHA-256 (32 bytes) of the one certificate trusted though nobody vouches for it
    QList<QSslCertificate> extraAuthorities;   // trusted beside the system's store (the monitor gives none)
    // Not empty: the entry holds a setting this check cannot take; this line follows the start
    // line, and the check fails without connecting.
    QString refusal;
    std::chrono::milliseconds waitEach{10'000};   // the connect, each reply, the close
    std::chrono::milliseconds whole{40'000};   // the exchange as a whole
};

// The user and password a check takes from the server's entry.
struct CheckCredentials
{
    QString user;
    QString password;
};

// All that one protocol's check is: its names, its port, the fields of the entry it keeps its
// settings in and what it says to the server. One file per protocol defines one of these;
// CheckTable lists them in the order a walk runs them, and the server page, the list, the
// options dialog and the CSV files show and store the fields of each in that order.
// The readers of a check's fields its wanted and credentials are made of.
// A switch among the fields every table has is on unless it holds "N"; one in a group of the
// check's own is blank in a table that got the group for another server: on only with "Y".
template<const CheckFields &fields>
bool switchedOn(const ServerRecord &entry)
{
    const QString value = entry.value(QLatin1StringView(fields.onSwitch.stored.name));
    return fields.placement == CheckFields::Placement::FirstTable ? ServerRecord::on(value)
                                                                  : RecordRules::checked(value);
}

template<const CheckFields &fields>
CheckCredentials loginOf(const ServerRecord &entry)
{
    return {entry.value(QLatin1StringView(fields.account.stored.name)),
            entry.value(QLatin1StringView(fields.password.stored.name))};
}

struct ServiceCheck
{
    QLatin1StringView label;   // in the report lines ("POP3") and, lower case, in the figures
    QLatin1StringView alertName;   // what the alert channels are told ("POP")
    quint16 port;
    bool (*wanted)(const ServerRecord &entry);
    // nullptr: the check logs in as nobody.
    CheckCredentials (*credentials)(const ServerRecord &entry);
    Dialogue (*dialogue)(const CheckRequest &request);
    // How it talks to the service; with a line dialogue (the default) `dialogue` says what.
    CheckTransport transport = {};
    quint16 implicitTlsPort;   // the port of TLS from the start; 0: the service has none
    QLatin1StringView tlsCodes;   // the TLS modes it takes beside plain, as stored: "I", "OR", "ORI"
    QLatin1StringView tlsCommand;   // what switches a plain connection to TLS ("STLS"); empty: nothing
    CheckFields fields;   // wanted and credentials read these, and so does requestFor()

    // The TLS mode a stored code stands for, in either case: "" plain, "I" from the start, "O"
    // switched to when offered, "R" switched to or failed. nullopt: a code this service does
    // not take.
    std::optional<CheckRequest::Tls> tlsModeOf(const QString &code) const;
    static QString codeOf(CheckRequest::Tls mode);
    QString tlsFieldName() const;   // "POPTLS"
    QString tlsCode(const ServerRecord &entry) const;   // as stored in the entry
    QString pinOf(const ServerRecord &entry) const;   // the trusted certificate's SHA-256 as stored
    QString unknownTlsText(const QString &code) const;   // "SMTPTLS: neznáma hodnota „X“"

    QString startLine() const;   // "++++++++++POP3++++++++++"
    QString connectedLine() const;   // "POP3 - pripojenie OK"
    QString failureLine() const;   // "POP3 - nie je odpoved !!!"
    // In place of the failure line when the check failed for a cause on this machine.
    QString localCauseLine(const QString &cause) const;
    static QString certificateFaultText(CertificateFault fault);   // "podpísaný sám sebou"
    QString certificateLine(CertificateFault fault) const;   // "POP3 - certifikát: vypršala platnosť"
    // The request for entry at address, credentials and TLS filled in; bounds and the HELO name
    // left as given. A TLS mode verifies the entry's name (or address) and sends it as SNI. A
    // TLS code the check does not take makes a refusal ("SMTP - SMTPTLS: neznáma hodnota „X“"):
    // never a plain check in its place.
    CheckRequest requestFor(const ServerRecord &entry, const QString &address, CheckRequest request) const;
};
