#include "programicon.h"

QIcon programIcon()
{
    QIcon icon;
    // 32 x 32 is the classic sixteen-colour picture; the other sizes are for today's desktops.
    icon.addFile(QStringLiteral(":/icons/sentinex-32-16colours.png"), QSize(32, 32));
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sentinex-%1.png").arg(size), QSize(size, size));
    return icon;
}
