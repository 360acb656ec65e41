#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The XDG base directory rules: a path in these variables that is not absolute is invalid and
// is to be ignored. Qt 6.4 takes a relative XDG_CONFIG_HOME, XDG_DATA_HOME or XDG_CACHE_HOME as
// it is (the settings and the data would land below the working folder), so each program drops
// such values from its own environment before anything reads them.
namespace XdgEnvironment {

// A folder variable with a relative value is unset; the relative entries of a folder list
// are dropped (the list is unset when none is left).
void dropRelativePaths();

// The absolute entries of a colon-separated folder list, in their order.
QByteArrayList absoluteEntries(const QByteArray &list);

}   // namespace XdgEnvironment
