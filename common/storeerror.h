#pragma once

#include <QString>

#include <exception>

// A failed write of the settings store or of the recipients file. Window handlers catch it
// and show the standard error box with message().
class StoreError : public std::exception
{
public:
    explicit StoreError(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
