#include "common/safefilewrite.h"

#include "common/systemerrortext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// All bytes written and out of Qt's buffer; reasonOf() says why not.
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    errno = 0;
    return file.write(bytes) == bytes.size() && file.flush();
}

// Why the call on file that just failed did: the common causes (a full disk) in the user's
// words, others as the file says them.
QString reasonOf(const QFileDevice &file)
{
    const int systemError = errno;
    return systemError != 0 ? SystemErrorText::of(systemError) : file.errorString();
}

}   // namespace

SafeFileWrite &SafeFileWrite::ownerOnly()
{
    m_ownerOnly = true;
    return *this;
}

SafeFileWrite &SafeFileWrite::replacingLink()
{
    m_replaceLink = true;
    return *this;
}

bool SafeFileWrite::write(const QByteArray &bytes)
{
    m_error.clear();
    m_failedToCreate = false;
    if (m_replaceLink && QFileInfo(m_path).isSymLink())
        return replaceLink(bytes);
    return writeSaveFile(bytes);
}

bool SafeFileWrite::writeSaveFile(const QByteArray &bytes)
{
    QSaveFile file(m_path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = reasonOf(file);
        m_failedToCreate = true;
        return false;
    }
    if ((m_ownerOnly && !file.setPermissions(OwnerOnly)) || !writeAll(file, bytes)) {
        m_error = reasonOf(file);
        file.cancelWriting();   // else commit() would still rename what is there
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        m_error = reasonOf(file);
        return false;
    }
    return true;
}

// QSaveFile writes through a link; rename() replaces the link itself.
bool SafeFileWrite::replaceLink(const QByteArray &bytes)
{
    QTemporaryFile aside(m_path + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!aside.open()) {
        m_error = reasonOf(aside);
        m_failedToCreate = true;
        return false;
    }
    if (!writeAll(aside, bytes)) {
        m_error = reasonOf(aside);
        return false;
    }
    if (::fsync(aside.handle()) != 0
        || std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = SystemErrorText::of(errno);
        return false;
    }
    aside.setAutoRemove(false);
    return true;
}
