#pragma once

#include "viewerboxes.h"

#include <QStringList>

// Answers the viewer's boxes in place of a user and remembers what was asked: plain text,
// "error: " + text, or "caption|text" for questions; the save dialog answers saveAs.
struct ScriptedViewerBoxes : ViewerBoxes
{
    QStringList shown;
    bool answer = true;
    QString saveAs;

    void plain(QWidget *, const QString &text) override { shown << text; }
    void error(QWidget *, const QString &text) override { shown << QStringLiteral("error: ") + text; }
    bool yesNo(QWidget *, const QString &caption, const QString &text) override
    {
        shown << caption + QLatin1Char('|') + text;
        return answer;
    }
    QString saveFileName(QWidget *, const QString &title, const QString &filter) override
    {
        shown << QStringLiteral("save: ") + title + QLatin1Char('|') + filter;
        return saveAs;
    }
};
