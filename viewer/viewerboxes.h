#pragma once

#include "common/widgets/programboxes.h"

// The viewer's message boxes and its save dialog, under the program's title; a Yes/No
// question has No as its default button (Enter and Escape answer No). Tests install their own.
class ViewerBoxes : public ProgramBoxes, public BoxesInUse<ViewerBoxes>
{
public:
    // The program's title: its file name without folder and extension.
    static QString programTitle();

protected:
    QString title() const override { return programTitle(); }
    bool noByDefault() const override { return true; }
};
