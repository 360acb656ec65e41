#pragma once

#include <QDateTime>

#include <functional>

// Where the engine takes "now" from; tests pin it.
using TimeSource = std::function<QDateTime()>;

inline QDateTime systemNow()
{
    return QDateTime::currentDateTime();
}
