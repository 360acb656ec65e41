#pragma once

#include <QString>

#include <stdexcept>

// An error with a message for the user: windows show message() in the standard error box.
// Each area throws its own kind, so that callers can tell them apart.
class ProgramError : public std::runtime_error
{
public:
    explicit ProgramError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
