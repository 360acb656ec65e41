#pragma once

#include <QString>

// Every "," "." and ":" becomes "_" (a host or date made into a file name), and the display
// inverse: every "_" becomes ".", except in a name that is an IPv6 address made into a file
// name ("2001_db8__1"), which is shown as that address ("2001:db8::1"), a file's extension kept.
QString ToFileName(const QString &text);
QString FromFileName(const QString &text);
