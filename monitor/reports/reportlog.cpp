#include "monitor/reports/reportlog.h"

#include "common/codepage.h"
#include "common/datalocation.h"
#include "common/daynames.h"
#include "common/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A new report file: read and write for its owner, read for everyone else.
constexpr QFileDevice::Permissions DefaultPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

}   // namespace

namespace ReportLog {

QString dayName(const QDateTime &when)
{
    return DayNames::of(when);
}

QString rootFolder(const QString &rootText)
{
    return DataLocation::current().reportRoot(rootText);
}

DayFolder PrepareReportFolder(const QString &rootText, const QDateTime &when)
{
    DayFolder day;
    day.ReportDay = dayName(when);
    const QString base = rootFolder(rootText) + day.ReportDay;
    day.ReportFolder = base + QLatin1Char('/');
    QDir().mkpath(base);   // a failure shows at the first load
    return day;
}

QString reportFileName(const QString &reportFolder, const QString &host)
{
    // A "/" typed into an entry would point into a folder that is not there, and the walk
    // would end at that entry every time: it becomes "_" like the day's name does.
    QString name = ToFileName(host);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return reportFolder + name + QStringLiteral(".TXT");
}

QStringList read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError::ofFile("Súbor \"%1\" sa nedá otvoriť.", path, file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ReportError::ofFile("Súbor \"%1\" sa nedá čítať.", path, file);
    return parse(bytes);
}

QStringList parse(const QByteArray &bytes)
{
    const QString text = CodePage::fromAnsi(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QByteArray encode(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += CodePage::toAnsi(line);
        bytes += "\r\n";
    }
    return bytes;
}

void ensureExists(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError::ofFile("Súbor \"%1\" sa nedá vytvoriť.", path, file);
}

void write(const QString &path, const QStringList &lines)
{
    // The new text goes to a temporary file beside the report and replaces it in one rename
    // once it is whole. No flush to the platter: surviving a killed process or a full disk
    // is the point, and a sync per server would cost more than its ping.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw ReportError::ofFile("Súbor \"%1\" sa nedá vytvoriť.", path, file);

    // In pieces: a whole day's report is not held twice in memory.
    constexpr qsizetype chunk = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(chunk + 1024);
    const auto flush = [&] {
        if (file.write(bytes) != bytes.size())
            throw ReportError::ofFile("Do súboru \"%1\" sa nedá zapísať.", path, file);
        bytes.clear();
    };
    for (const QString &line : lines) {
        bytes += CodePage::toAnsi(line);
        bytes += "\r\n";
        if (bytes.size() >= chunk)
            flush();
    }
    flush();
    if (!file.flush())
        throw ReportError::ofFile("Do súboru \"%1\" sa nedá zapísať.", path, file);
    const QFileDevice::Permissions kept = QFile::permissions(path);
    file.setPermissions(kept ? kept : DefaultPermissions);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ReportError::ofFile("Do súboru \"%1\" sa nedá zapísať.", path, file);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw ReportError::ofSystem("Do súboru \"%1\" sa nedá zapísať.", path, errno);
    file.setAutoRemove(false);   // it is the report now
}

}   // namespace ReportLog
