#pragma once

#include <QString>

// Deletes a file or a folder with all it holds. With allowUndo it goes to the desktop's
// trash, where the user can restore it; nothing is removed for good when the trash refuses.
// Returns whether it is gone from its place.
bool DeletePaths(const QString &path, bool allowUndo);
