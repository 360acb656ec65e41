/*
 * Classifies an entry of the report root and removes a day folder with its reports. Removal opens
 * the root, then the day folder relative to it, lists the names, checks them all and only then
 * deletes. The steps inside the folder go through its descriptor, so they keep acting on the same
 * folder even if its name is given to something else.
 */
#include "dayfolder.h"

#include "systemerrortext.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DayFolder {

namespace {

// Owns one descriptor and closes it on each return path. A negative value stands for a failed open
// and is not closed. Copying is barred because two owners would close the same number twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString linkReason()
{
    return QStringLiteral("je to odkaz, nie priečinok");
}

QString cannotRemove(int error)
{
    return QStringLiteral("nedá sa odstrániť: %1").arg(SystemErrorText::of(error));
}

bool isReportFile(int folder, const char *name)
{
    const std::size_t length = std::strlen(name);
    // The length test comes before the suffix test, which would otherwise read in front of a short
    // name. "A.TXT" has five characters and passes; ".TXT" alone does not.
    if (name[0] == '.' || length <= 4 || std::strcmp(name + length - 4, ".TXT") != 0)
        return false;
    struct stat entry{};
    return ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode);
}

// The names in the folder, or why they could not be listed.
QString listNames(int folder, QList<QByteArray> &names)
{
    // closedir() also closes the descriptor given to fdopendir(), so the stream gets a duplicate
    // and the caller's stays open for the deletions.
    DIR *dir = ::fdopendir(::dup(folder));
    if (!dir)
        return cannotRemove(errno);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return {};
}

} // namespace

Kind kindOf(const QString &root, const QString &name)
{
    struct stat entry{};
    // Every lstat() failure counts as Missing, including a path that may not be searched.
    if (::lstat(QFile::encodeName(root + QLatin1Char('/') + name).constData(), &entry) != 0)
        return Kind::Missing;
    if (S_ISLNK(entry.st_mode))
        return Kind::Link;
    return S_ISDIR(entry.st_mode) ? Kind::Folder : Kind::Other;
}

QString removeReports(const QString &root, const QString &name)
{
    const Fd rootFd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0)
        return cannotRemove(errno);
    const QByteArray dayName = QFile::encodeName(name);
    const Fd day(::openat(rootFd.get(), dayName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link refused by these flags can show up as ELOOP or as ENOTDIR, so both lead to the link
    // text.
    if (day.get() < 0)
        return errno == ELOOP || errno == ENOTDIR ? linkReason() : cannotRemove(errno);
    QList<QByteArray> names;
    if (const QString failed = listNames(day.get(), names); !failed.isEmpty())
        return failed;
    // All names are checked before the first deletion, so one foreign file leaves the whole folder
    // untouched.
    for (const QByteArray &entry : names) {
        if (!isReportFile(day.get(), entry.constData()))
            return QStringLiteral("obsahuje „%1“, ktorý monitor nezapisuje").arg(QFile::decodeName(entry));
    }
    for (const QByteArray &entry : names) {
        if (::unlinkat(day.get(), entry.constData(), 0) != 0)
            return cannotRemove(errno);
    }
    // AT_REMOVEDIR removes only an empty directory, so a file added since the listing makes this
    // fail and the folder stays.
    if (::unlinkat(rootFd.get(), dayName.constData(), AT_REMOVEDIR) != 0)
        return cannotRemove(errno);
    return {};
}

} // namespace DayFolder
