#include "safefilewrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// All bytes written and out of Qt's buffer; the device's errorString() says why not.
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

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
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        m_failedToCreate = true;
        return false;
    }
    if ((m_ownerOnly && !file.setPermissions(OwnerOnly)) || !writeAll(file, bytes)) {
        m_error = file.errorString();
        file.cancelWriting();   // else commit() would still rename what is there
        return false;
    }
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

// QSaveFile writes through a link; rename() replaces the link itself.
bool SafeFileWrite::replaceLink(const QByteArray &bytes)
{
    QTemporaryFile aside(m_path + QStringLiteral(".XXXXXX"));
    if (!aside.open()) {
        m_error = aside.errorString();
        m_failedToCreate = true;
        return false;
    }
    if (!writeAll(aside, bytes)) {
        m_error = aside.errorString();
        return false;
    }
    if (::fsync(aside.handle()) != 0
        || std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    aside.setAutoRemove(false);
    return true;
}
