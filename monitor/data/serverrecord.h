#pragma once

#include <QString>

#include <array>

// One server's entry as it was stored when it was read: what a walk checks, whatever the page
// does to the table meanwhile.
struct ServerRecord
{
    QString IP, STAV, HTTP, FTP, FTPNAME, FTPPASS, SMTP, POP, POPNAME, POPPASS;

    // The options of the server, kept in fields a table gets only when the user first sets one
    // of them. How each service speaks TLS (empty: plain; I: from the start; O: switched to when
    // offered; R: switched to or failed) and the SHA-256 (hex) of the one certificate trusted
    // for it though no authority vouches for it.
    QString HTTPTLS, FTPTLS, SMTPTLS, POPTLS;
    QString HTTPCERT, FTPCERT, SMTPCERT, POPCERT;
    // The echo round trip in ms above which this server's answer counts as slow; empty: the
    // limit of all servers.
    QString SLOWMS;

    // A switch is off only when it holds exactly "N".
    static bool on(const QString &field) { return field != QLatin1String("N"); }

    bool hasOptions() const;
};

// A field of the table and the member of the entry that holds it.
struct RecordField
{
    const char *name;
    int width;                          // in bytes of the table's code page
    QString ServerRecord::*member;
};

// The fields a new table is made with, in file order.
inline constexpr std::array<RecordField, 10> BaseFields{{
    {"IP", 40, &ServerRecord::IP},
    {"STAV", 1, &ServerRecord::STAV},
    {"HTTP", 1, &ServerRecord::HTTP},
    {"FTP", 1, &ServerRecord::FTP},
    {"FTPNAME", 20, &ServerRecord::FTPNAME},
    {"FTPPASS", 20, &ServerRecord::FTPPASS},
    {"SMTP", 1, &ServerRecord::SMTP},
    {"POP", 1, &ServerRecord::POP},
    {"POPNAME", 20, &ServerRecord::POPNAME},
    {"POPPASS", 20, &ServerRecord::POPPASS},
}};

// The fields appended to a table when the user first sets an option of a server.
inline constexpr std::array<RecordField, 9> OptionFields{{
    {"HTTPTLS", 1, &ServerRecord::HTTPTLS},
    {"FTPTLS", 1, &ServerRecord::FTPTLS},
    {"SMTPTLS", 1, &ServerRecord::SMTPTLS},
    {"POPTLS", 1, &ServerRecord::POPTLS},
    {"HTTPCERT", 64, &ServerRecord::HTTPCERT},
    {"FTPCERT", 64, &ServerRecord::FTPCERT},
    {"SMTPCERT", 64, &ServerRecord::SMTPCERT},
    {"POPCERT", 64, &ServerRecord::POPCERT},
    {"SLOWMS", 5, &ServerRecord::SLOWMS},
}};

inline bool ServerRecord::hasOptions() const
{
    for (const RecordField &field : OptionFields)
        if (!(this->*field.member).isEmpty())
            return true;
    return false;
}
