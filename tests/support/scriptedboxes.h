#pragma once

#include "messageboxes.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

// Answers the monitor's message boxes in place of a user and remembers what was asked:
// plain text, "error: " + text, or "caption|text" for questions. The boxes that open
// without waiting are recorded the same way; their questions are answered at once, or,
// with answerLater set, only when the test calls answerPending().
struct ScriptedBoxes : MessageBoxes
{
    QStringList shown;
    bool answer = true;
    bool answerLater = false;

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

    void openPlain(QWidget *parent, const QString &text) override { plain(parent, text); }
    void openError(QWidget *parent, const QString &text) override { error(parent, text); }
    void openYesNo(QWidget *parent, const QString &caption, const QString &text, QObject *context,
                   std::function<void(bool)> answered) override
    {
        const bool yes = yesNo(parent, caption, text);
        if (answerLater)
            pending << Pending{QPointer<QObject>(context), std::move(answered)};
        else
            answered(yes);
    }

    // Answers the questions still open, oldest first; those whose asker is gone are dropped.
    void answerPending(bool yes)
    {
        const QList<Pending> open = std::exchange(pending, {});
        for (const Pending &question : open)
            if (question.context)
                question.answered(yes);
    }
    qsizetype pendingCount() const { return pending.size(); }

private:
    struct Pending
    {
        QPointer<QObject> context;
        std::function<void(bool)> answered;
    };
    QList<Pending> pending;
};
