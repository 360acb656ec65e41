/*
 * Answers requests for two icons with lazy ones made from baseStyle(), since this style would only
 * return another lazy icon.
 */
#include "monitor/shell/deferrediconstyle.h"

#include "monitor/shell/lazystyleicon.h"

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return lazyStyleIcon(which, baseStyle());
    return QProxyStyle::standardIcon(which, option, widget);
}
