/*
 * Gives the monitor's boxes the title that applicationTitle() returns.
 */
#include "monitor/shell/messageboxes.h"

#include "monitor/shell/apptitle.h"

QString MessageBoxes::title() const
{
    return applicationTitle();
}
