/*
 * Picks the bar's fields from the argument list by position.
 */
#include "alert/alertarguments.h"

AlertArguments AlertArguments::fromCommandLine(const QStringList &arguments)
{
    // The match is case-sensitive: "Back" leaves the bar red.
    return {arguments.value(1), arguments.value(2), arguments.value(3) == QLatin1String("back")};
}
