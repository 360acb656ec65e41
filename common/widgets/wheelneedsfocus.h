#pragma once

#include <QObject>

// A spin box or a combo box takes the mouse wheel only while it has the keyboard focus: a wheel
// turned over it on the way down a scrolled page scrolls the page and leaves the value as it
// was. One filter on the application serves every page and dialog of the program.
class WheelNeedsFocus final : public QObject
{
public:
    // Installs the filter on the running application once; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
