#pragma once

#include "programerror.h"
#include "serverrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

// The server list as CSV (RFC 4180, UTF-8, a header row with the table's ten field names),
// for spreadsheets and for moving a list between monitors. An import puts every row through
// the rules a record saved on the page goes through, and adds nothing unless every row passes.
class ServerCsv
{
public:
    struct ImportSummary
    {
        int imported = 0;
        int alreadyPresent = 0;   // rows whose address was in the table or on an earlier row
    };

    // Every live record in file order; the passwords left empty unless asked for.
    static QByteArray exportText(const QList<ServerRecord> &records, bool withPasswords);
    static QList<ServerRecord> liveRecords(const ServerTable &table);
    // A file with passwords is readable by its owner only. Throws ProgramError.
    static void exportFile(const ServerTable &table, const QString &path, bool withPasswords);

    // The records of a whole file, each as the page would save it. Throws CsvError at the
    // first row that fails; the other failing rows are named in its message.
    static QList<ServerRecord> parse(const QByteArray &bytes, const QString &anonymousPassword);
    static ImportSummary importText(ServerTable &table, const QByteArray &bytes, const QString &anonymousPassword);
    static ImportSummary importFile(ServerTable &table, const QString &path, const QString &anonymousPassword);
    static QString summaryText(const ImportSummary &summary);
};
