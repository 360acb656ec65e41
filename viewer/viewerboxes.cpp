/*
 * Titles the boxes after the executable, cutting only the last suffix.
 */
#include "viewer/viewerboxes.h"

#include "common/appfolder.h"

#include <QFileInfo>

QString ViewerBoxes::programTitle()
{
    return QFileInfo(AppFolder::executable()).completeBaseName();
}
