#pragma once

#include <QProxyStyle>

// The desktop's own style, except that the icons of the tool bar extension, which every menu
// bar makes and draws only once its menus no longer fit, are read when first drawn: the first
// picture read at all loads every image format plugin there is.
class DeferredIconStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
