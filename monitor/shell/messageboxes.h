#pragma once

#include "common/widgets/programboxes.h"

// The monitor's message boxes, under its application title. Tests install their own.
class MessageBoxes : public ProgramBoxes, public BoxesInUse<MessageBoxes>
{
protected:
    QString title() const override;
};
