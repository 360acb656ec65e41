/*
 * Rewrites the XDG variables of its own process in place: a relative folder is unset, while a list
 * is filtered through absoluteEntries() and written back only if something fell out.
 */
#include "common/xdgenvironment.h"

#include <QtGlobal>

namespace XdgEnvironment {

namespace {

const char *const Folders[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                               "XDG_RUNTIME_DIR"};
const char *const FolderLists[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

bool isAbsolute(const QByteArray &path)
{
    // False for an empty path too, so the gap in "/a::/b" drops out of a list.
    return path.startsWith('/');
}

}   // namespace

QByteArrayList absoluteEntries(const QByteArray &list)
{
    QByteArrayList entries;
    for (const QByteArray &entry : list.split(':'))
        if (isAbsolute(entry))
            entries << entry;
    return entries;
}

void dropRelativePaths()
{
    for (const char *name : Folders) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty() && !isAbsolute(value))
            qunsetenv(name);
    }
    for (const char *name : FolderLists) {
        const QByteArray value = qgetenv(name);
        const QByteArray kept = absoluteEntries(value).join(':');
        // An unset list yields an empty result equal to its value and stays untouched; "/a:b"
        // becomes "/a".
        if (kept == value)
            continue;
        if (kept.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, kept);
    }
}

}   // namespace XdgEnvironment
