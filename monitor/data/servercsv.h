#pragma once

#include "common/programerror.h"
#include "monitor/data/serverrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ServerTable;

// A row of a server list file that cannot go into the table, with the file's line number.
class CsvError : public ProgramError
{
public:
    CsvError(int line, const QString &reason);
    int line() const { return m_line; }

private:
    int m_line;
};

// The server list as CSV (RFC 4180, UTF-8, a header row with the names of the fields every table
// has, without the passwords in a list without them; the table's option fields follow, in its
// order, only in a list where a server has an option), for spreadsheets and for moving a list
// between monitors. An option field this version does not know goes into a table that has it.
// A cell that a spreadsheet would take for a formula is written with a leading ' (and read
// without it). An import puts every row through the rules a record saved on the page goes
// through, and adds nothing unless every row passes.
class ServerCsv
{
public:
    // Larger files are refused before they are read: far beyond any server list, and what
    // the import holds in memory grows with the file.
    static constexpr qint64 MaxImportBytes = 2 * 1024 * 1024;

    struct ImportSummary
    {
        int imported = 0;
        int alreadyPresent = 0;   // rows whose address was in the table or on an earlier row
        QStringList withoutPasswords;   // from a file without passwords: addresses with a check on that needs one
        QString tableCopy;   // the table before it got the option fields for the file's options
    };

    // Every live record in file order; without passwords, the password columns are left out.
    // The option fields follow in the order given (the table's), when a record holds a value in
    // one of them; none given: each option group of the checks a record holds a value in,
    // whole, then any other field the records hold.
    static QByteArray exportText(const QList<ServerRecord> &records, bool withPasswords,
                                 const QStringList &optionFields = {});
    static QList<ServerRecord> liveRecords(const ServerTable &table);
    // A file with passwords is readable by its owner only. Throws ProgramError.
    static void exportFile(const ServerTable &table, const QString &path, bool withPasswords);

    // What an import needs of the settings: the password a check with the anonymous login
    // gets, and whether servers may be IPv6 ones (off: an IPv6 address is refused).
    struct ImportRules
    {
        ImportRules(const QString &anonymousPassword, bool ipv6 = false)
            : anonymousPassword(anonymousPassword)
            , ipv6(ipv6)
        {}
        QString anonymousPassword;
        bool ipv6;
    };

    // The records of a whole file, each as the page would save it. Throws CsvError at the
    // first row that fails; the other failing rows are named in its message. A file without
    // password columns keeps the names, leaves the passwords empty and skips the checks of
    // passwords; the addresses of its rows that need one go to withoutPasswords.
    static QList<ServerRecord> parse(const QByteArray &bytes, const ImportRules &rules,
                                     QStringList *withoutPasswords = nullptr);
    static ImportSummary importText(ServerTable &table, const QByteArray &bytes, const ImportRules &rules);
    // Appends records that parse() gave, in one write. Throws TableError.
    static ImportSummary append(ServerTable &table, const QList<ServerRecord> &records,
                                const QStringList &withoutPasswords = {});
    // The bytes of a list file: refused (ProgramError) when it is no regular file or is larger
    // than MaxImportBytes.
    static QByteArray readFile(const QString &path);
    static ImportSummary importFile(ServerTable &table, const QString &path, const ImportRules &rules);
    static QString summaryText(const ImportSummary &summary);
};
