#pragma once

#include <QStringList>

// Directory entries selected by a name pattern and by attribute bits, as the report lists
// need them. The bits are those of the lists' masks; on Linux they are decided here:
//  - hidden:    the name starts with a full stop;
//  - read-only: the entry cannot be written by this user;
//  - directory: a folder (or a link to one);
//  - archive:   a regular file (or a link to one);
//  - system and volume label: never set.
// A fifo, socket or device carries no bit at all, so no list ever shows it (reading a fifo
// would block the viewer).
namespace EntryAttr {
enum : int {
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    VolumeLabel = 8,
    Directory = 16,
    Archive = 32,
    All = 63,
};
}   // namespace EntryAttr

// Attributes of the entry at path (a name from ListEntries, see nativename.h).
int entryAttributes(const QString &path);

// True when the name matches a pattern of "*" and "?" in any letter case; "*.*" matches
// every name, dotted or not.
bool matchesPattern(const QString &name, const QString &pattern);

// Appends to list the name of every entry of the folder of pattern (a path ending in a
// wildcard, e.g. "/r/day/*.txt") whose name matches, except "." and "..", and whose
// attributes share a bit with mask. Hidden, system, volume-label and directory entries take
// part only when the mask holds their bit. Names come in the order the file system lists
// them, each as NativeName::decode gives it, so that a name that is not UTF-8 can still be
// opened and deleted. Returns whether the folder could be read.
bool ListEntries(const QString &pattern, int mask, QStringList &list);
