/*
 * Lists and deletes the reports of one day folder, working on open descriptors. Reading and
 * removal share one path: openDay opens the root, then the day relative to it without following a
 * link, and contentsOfOpen sorts the entries into reports and others. Removal goes on only when
 * there are no others, and hands back the reason for a refusal as Slovak text.
 */
#include "common/dayfolder.h"

#include "common/systemerrortext.h"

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

// Owns one descriptor and closes it on every return path; -1 means none is held. Copying is
// deleted because two owners would close the same number twice.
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
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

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
    // "A.TXT" has five characters and passes, a bare ".TXT" does not. The comparison is case
    // sensitive, so "a.txt" counts among the others.
    if (name[0] == '.' || length <= 4 || std::strcmp(name + length - 4, ".TXT") != 0)
        return false;
    struct stat entry
    {};
    // A link is judged as itself, not by its target, so one named like a report is no regular file
    // and blocks the removal.
    return ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode);
}

// The day folder root/name opened by descriptor, or why it could not be.
QString openDay(const QString &root, const QString &name, Fd &rootFd, Fd &day)
{
    rootFd.reset(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0)
        return cannotRemove(errno);
    day.reset(
        ::openat(rootFd.get(), QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Opening a link with O_NOFOLLOW and O_DIRECTORY together can fail with either code, so both
    // give the link text.
    if (day.get() < 0)
        return errno == ELOOP || errno == ENOTDIR ? linkReason() : cannotRemove(errno);
    return {};
}

Contents contentsOfOpen(int day)
{
    Contents contents;
    // closedir also closes the descriptor under the stream; the duplicate keeps the caller's own
    // open for the unlinkat calls that follow.
    DIR *dir = ::fdopendir(::dup(day));
    if (!dir) {
        contents.error = cannotRemove(errno);
        return contents;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        (isReportFile(day, entry->d_name) ? contents.reports : contents.others) << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return contents;
}

}   // namespace

Kind kindOf(const QString &root, const QString &name)
{
    struct stat entry
    {};
    if (::lstat(QFile::encodeName(root + QLatin1Char('/') + name).constData(), &entry) != 0)
        return Kind::Missing;
    if (S_ISLNK(entry.st_mode))
        return Kind::Link;
    return S_ISDIR(entry.st_mode) ? Kind::Folder : Kind::Other;
}

Contents contentsOf(const QString &root, const QString &name)
{
    Fd rootFd(-1), day(-1);
    if (QString failed = openDay(root, name, rootFd, day); !failed.isEmpty())
        return {{}, {}, failed};
    return contentsOfOpen(day.get());
}

QString removeReports(const QString &root, const QString &name)
{
    Fd rootFd(-1), day(-1);
    if (const QString failed = openDay(root, name, rootFd, day); !failed.isEmpty())
        return failed;
    const Contents contents = contentsOfOpen(day.get());
    if (!contents.error.isEmpty())
        return contents.error;
    // Checked before the first unlink, so one foreign entry keeps all the reports in place.
    if (!contents.others.isEmpty())
        return QStringLiteral("obsahuje %1, ktorý monitor nezapisuje").arg(quotedNames({contents.others.first()}));
    for (const QByteArray &entry : contents.reports) {
        if (::unlinkat(day.get(), entry.constData(), 0) != 0)
            return cannotRemove(errno);
    }
    // AT_REMOVEDIR takes only an empty directory: a file added since the listing makes this fail
    // and the folder stays, though its listed reports are already gone.
    if (::unlinkat(rootFd.get(), QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0)
        return cannotRemove(errno);
    return {};
}

QString quotedNames(const QList<QByteArray> &names)
{
    QStringList quoted;
    for (const QByteArray &name : names)
        quoted << QStringLiteral("„%1“").arg(QFile::decodeName(name));
    return quoted.join(QStringLiteral(", "));
}

}   // namespace DayFolder
