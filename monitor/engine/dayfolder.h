#pragma once

#include <QString>

// Removal of one day folder of reports, done with the folder opened by descriptor so that
// nothing is followed out of the report root: a link named like a day is never entered, and a
// folder swapped for a link meanwhile is not removed.
namespace DayFolder {

enum class Kind { Missing, Folder, Link, Other };

// What the entry name in root is, not following a link.
Kind kindOf(const QString &root, const QString &name);

// Removes root/name when it is a real folder holding only report files the monitor writes:
// regular files whose names end in ".TXT" and do not begin with a full stop. Returns an empty
// text when the folder went, else why it stayed, for the user.
QString removeReports(const QString &root, const QString &name);

} // namespace DayFolder
