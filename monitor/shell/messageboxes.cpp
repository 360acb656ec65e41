#include "messageboxes.h"

#include "apptitle.h"

QString MessageBoxes::title() const { return applicationTitle(); }
