#include "entrylist.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

int EntryAttributes(const QFileInfo &info)
{
    int attributes = 0;
    if (info.fileName().startsWith(u'.'))
        attributes |= EntryAttr::Hidden;
    if (info.isDir())
        attributes |= EntryAttr::Directory;
    else if (info.isFile())
        attributes |= EntryAttr::Archive;
    else
        return 0;   // fifo, socket, device, dangling link
    if (!info.isWritable())
        attributes |= EntryAttr::ReadOnly;
    return attributes;
}

bool MatchesPattern(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool ListEntries(const QString &pattern, int mask, QStringList &list)
{
    const int slash = pattern.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    const QString wildcard = pattern.mid(slash + 1);
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;

    constexpr int gated = EntryAttr::Hidden | EntryAttr::System | EntryAttr::VolumeLabel | EntryAttr::Directory;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (!MatchesPattern(name, wildcard))
            continue;
        const int attributes = EntryAttributes(info);
        if ((attributes & mask) == 0)
            continue;
        if ((attributes & gated & ~mask) != 0)
            continue;
        list << name;
    }
    return true;
}
