#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A report folder or file that could not be made, read or written.
class ReportError : public std::exception
{
public:
    explicit ReportError(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
