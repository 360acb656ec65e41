#pragma once

#include "common/widgets/programboxes.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

// Answers a program's message boxes in place of a user and remembers what was asked: plain
// text, "error: " + text, "caption|text" for questions, "save: title|filter" for the save
// dialog, which answers saveAs. The boxes that open without waiting are recorded the same
// way; their questions are answered at once, or, with answerLater set, only when the test
// calls answerPending(). Installed with MessageBoxes::install or ViewerBoxes::install.
struct ScriptedBoxes : ProgramBoxes
{
    QStringList shown;
    bool answer = true;
    bool answerLater = false;
    QString saveAs;

    void plain(QWidget *, const QString &text) override { shown << text; }
    void error(QWidget *, const QString &text) override { shown << QStringLiteral("error: ") + text; }
    bool yesNo(QWidget *, const QString &caption, const QString &text) override { return ask(caption, text); }
    bool okCancel(QWidget *, const QString &caption, const QString &text) override { return ask(caption, text); }
    QString saveFileName(QWidget *, const QString &title, const QString &filter) override
    {
        shown << QStringLiteral("save: ") + title + QLatin1Char('|') + filter;
        return saveAs;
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

protected:
    QString title() const override { return QStringLiteral("scripted"); }

private:
    bool ask(const QString &caption, const QString &text)
    {
        shown << caption + QLatin1Char('|') + text;
        return answer;
    }

    struct Pending
    {
        QPointer<QObject> context;
        std::function<void(bool)> answered;
    };
    QList<Pending> pending;
};
