#include "alertarguments.h"

AlertArguments AlertArguments::fromCommandLine(const QStringList &arguments)
{
    return {arguments.value(1), arguments.value(2)};
}
