#pragma once

#include "common/widgets/programboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// What a modal message box showed before a key answered it.
struct SeenBox
{
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool yes = false;   // a question's answer
};

// Answers the next modal message box with key as soon as it shows, and notes in seen what it
// showed. For the real boxes, which wait in an event loop of their own.
inline void pressInNextBox(Qt::Key key, SeenBox *seen)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, key, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->caption = box->windowTitle();
        seen->icon = box->icon();
        poll->stop();
        poll->deleteLater();
        QTest::keyClick(box, key);
    });
    poll->start(10);
}

// Rows for realBoxShows(): a plain box and an error box under title, a question answered by
// Enter (Yes when enterAnswersYes) and by Escape (No).
inline void realBoxRows(const QString &title, bool enterAnswersYes)
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("yes");
    QTest::newRow("plain") << "plain" << int(Qt::Key_Return) << title << int(QMessageBox::NoIcon) << false;
    QTest::newRow("error") << "error" << int(Qt::Key_Return) << title << int(QMessageBox::Critical) << false;
    QTest::newRow("question, Enter") << "yesNo" << int(Qt::Key_Return) << "Otázka" << int(QMessageBox::NoIcon)
                                     << enterAnswersYes;
    QTest::newRow("question, Escape") << "yesNo" << int(Qt::Key_Escape) << "Otázka" << int(QMessageBox::NoIcon)
                                      << false;
}

// Shows the row's box of boxes (the real ones) and answers it with the row's key.
inline SeenBox realBoxShows(ProgramBoxes &boxes)
{
    QFETCH(QString, box);
    QFETCH(int, key);
    QWidget owner;
    owner.show();
    SeenBox seen;
    pressInNextBox(Qt::Key(key), &seen);
    if (box == QLatin1String("plain"))
        boxes.plain(&owner, QStringLiteral("Hotovo"));
    else if (box == QLatin1String("error"))
        boxes.error(&owner, QStringLiteral("Chyba"));
    else
        seen.yes = boxes.yesNo(&owner, QStringLiteral("Otázka"), QStringLiteral("Naozaj?"));
    return seen;
}

// Compares what realBoxShows() saw with the row: the last check of a test.
inline void compareRealBox(const SeenBox &seen)
{
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(bool, yes);
    QCOMPARE(seen.caption, caption);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.yes, yes);
}
