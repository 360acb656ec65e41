#pragma once

#include <QString>

// The password of the alert mail's login, kept out of the settings file: in a file of its own
// beside it (<key>.mailpassword), readable and writable by its owner only, so that the monitor
// with a window and the one without, run by the same user, both find it.
namespace MailPassword {

QString path(const QString &keyName = QString());

struct Reading
{
    QString password;   // empty: none kept, or not used
    QString notice;   // why a kept one is not used (others may read it, it cannot be read)
};
Reading read(const QString &keyName = QString());

// Keeps password (owner only) or, when it is empty, removes the file. The reason on failure,
// empty on success.
QString write(const QString &password, const QString &keyName = QString());

}   // namespace MailPassword
