/*
 * Maps a stored letter to one of three box states and keeps clicks to two of them: a greyed box
 * becomes checked at its first click.
 */
#include "monitor/shell/switchbox.h"

SwitchBox::SwitchBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setTristate(true);
}

void SwitchBox::showValue(const QString &value)
{
    const QString letter = value.toUpper();
    if (letter == QLatin1String("Y"))
        setCheckState(Qt::Checked);
    else if (letter == QLatin1String("N"))
        setCheckState(Qt::Unchecked);
    else
        setCheckState(Qt::PartiallyChecked);
}

void SwitchBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
