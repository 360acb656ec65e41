// Feeds arbitrary bytes to the table code as tabip.dbf: opening must either succeed or
// throw TableError, never crash; a table that opened must survive a walk, edits, a close
// and a second open.
#include "monitor/data/servertable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString &folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz_dbf-XXXXXX")
                                                                       : QDir::tempPath() + "/fuzz_dbf-XXXXXX");
    static const QString path = dir.path();
    return path;
}

// The layout of the monitor's table, written out here so that the target needs no checks.
TableLayout fuzzLayout()
{
    return {{{"IP", 40},
             {"STAV", 1},
             {"HTTP", 1},
             {"FTP", 1},
             {"FTPNAME", 20},
             {"FTPPASS", 20},
             {"SMTP", 1},
             {"POP", 1},
             {"POPNAME", 20},
             {"POPPASS", 20}},
            {{{"HTTPTLS", 1},
              {"FTPTLS", 1},
              {"SMTPTLS", 1},
              {"POPTLS", 1},
              {"HTTPCERT", 64},
              {"FTPCERT", 64},
              {"SMTPCERT", 64},
              {"POPCERT", 64},
              {"SLOWMS", 5}}}};
}

void walkAll(ServerTable &table)
{
    for (table.first(); !table.eof(); table.next())
        for (const QString &field : table.fieldsOfFile())
            (void)table.isEmpty(field);
    for (int row = 0; row < table.liveCount(); ++row)
        (void)table.storedValue(table.recordAt(row), QStringLiteral("IP"));
}

void exercise(ServerTable &table)
{
    walkAll(table);
    table.first();
    table.edit();
    table.setValue(QStringLiteral("FTPNAME"), QStringLiteral("Ďurčo"));
    table.post();
    table.insert();
    table.setValue(QStringLiteral("IP"), QStringLiteral("10.0.0.7"));
    table.next();
    table.first();
    if (table.liveCount() > 1)
        table.deleteCurrent();
    walkAll(table);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder() + QStringLiteral("/tabip.dbf");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ServerTable table{fuzzLayout()};
    table.setFolder(folder());
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.setDateSource([] { return QDate(2026, 12, 13); });
    try {
        table.open();
    } catch (const TableError &) {
        return 0;   // refused cleanly
    }
    exercise(table);
    table.close();
    table.open();   // what we wrote must open again; an error here escapes and stops the run
    walkAll(table);
    table.close();
    return 0;
}
