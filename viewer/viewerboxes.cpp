#include "viewerboxes.h"

#include "appfolder.h"

#include <QFileInfo>

QString ViewerBoxes::programTitle() { return QFileInfo(AppFolder::executable()).completeBaseName(); }
