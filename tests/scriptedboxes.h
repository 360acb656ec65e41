#pragma once

#include "messageboxes.h"

#include <QStringList>

// Answers the monitor's message boxes in place of a user and remembers what was asked:
// plain text, "error: " + text, or "caption|text" for questions.
struct ScriptedBoxes : MessageBoxes
{
    QStringList shown;
    bool answer = true;

    void plain(QWidget *, const QString &text) override { shown << text; }
    void error(QWidget *, const QString &text) override { shown << QStringLiteral("error: ") + text; }
    bool yesNo(QWidget *, const QString &caption, const QString &text) override
    {
        shown << caption + QLatin1Char('|') + text;
        return answer;
    }
    bool okCancel(QWidget *, const QString &caption, const QString &text) override
    {
        shown << caption + QLatin1Char('|') + text;
        return answer;
    }
};
