#pragma once

#include <QString>

#include <stdexcept>

// An error of the server table: the file cannot be created, opened or read, it is not a
// table we can use, or an operation does not fit the table's state.
class TableError : public std::runtime_error
{
public:
    explicit TableError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
