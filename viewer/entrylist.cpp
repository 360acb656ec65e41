/*
 * Lists one folder's entries, keeping names that pass a wildcard and an attribute mask.
 * ListEntries splits its pattern at the last slash, decodes each name from its native bytes, tests
 * the displayed form with matchesPattern and asks entryAttributes about the entry itself. Names
 * stay in the NativeName form and become bytes again where the file system is called.
 */
#include "viewer/entrylist.h"

#include "viewer/nativename.h"

#include <QRegularExpression>

#include <filesystem>
#include <system_error>

#include <unistd.h>

int entryAttributes(const QString &path)
{
    const QByteArray native = NativeName::encode(path);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(native.toStdString(), ec);   // follows links
    int attributes = 0;
    if (ec)
        return 0;   // dangling link, gone, unreadable
    if (std::filesystem::is_directory(status))
        attributes |= EntryAttr::Directory;
    else if (std::filesystem::is_regular_file(status))
        attributes |= EntryAttr::Archive;
    else
        return 0;   // fifo, socket, device
    const qsizetype slash = native.lastIndexOf('/');
    if (native.mid(slash + 1).startsWith('.'))
        attributes |= EntryAttr::Hidden;
    if (::access(native.constData(), W_OK) != 0)
        attributes |= EntryAttr::ReadOnly;
    return attributes;
}

bool matchesPattern(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // The converted expression is anchored at both ends, so "*.txt" takes "a.txt" but not
    // "a.txt.bak".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool ListEntries(const QString &pattern, int mask, QStringList &list)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral("./") : pattern.left(slash + 1);
    const QString wildcard = pattern.mid(slash + 1);
    std::error_code ec;
    std::filesystem::directory_iterator it(NativeName::path(folder), ec);
    if (ec)
        return false;

    // Bits that shut an entry out when the mask lacks them. With mask 32, ".a.txt" has 34: it
    // shares 32, but 34 & gated & ~32 leaves 2, so it is skipped. ReadOnly is not among them, so a
    // read-only file (33) is listed.
    constexpr int gated = EntryAttr::Hidden | EntryAttr::System | EntryAttr::VolumeLabel | EntryAttr::Directory;
    // A failing increment turns the iterator into the end iterator; the loop stops, names already
    // appended stay, and the result is false.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string native = it->path().filename().native();
        const QString name = NativeName::decode(QByteArray(native.data(), qsizetype(native.size())));
        if (!matchesPattern(NativeName::display(name), wildcard))   // the matcher wants valid text
            continue;
        const int attributes = entryAttributes(folder + name);
        if ((attributes & mask) == 0)
            continue;
        if ((attributes & gated & ~mask) != 0)
            continue;
        list << name;
    }
    return !ec;
}
