/*
 * Builds a submenu whose entries act on an AlertControl: the fixed lengths call muteFor() with
 * seconds, and the time of day goes through a dialog that calls muteUntil() once accepted. No mute
 * state is kept here. showState() asks the control each time the submenu is about to open, so two
 * menus over one control agree.
 */
#include "monitor/shell/mutemenu.h"

#include "monitor/alerts/alertcontrol.h"
#include "monitor/shell/menuentries.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QTimeEdit>

MuteMenu::MuteMenu(QMenu *menu, AlertControl &control, QWidget *window, QAction *before)
    : QObject(menu)
    , m_control(control)
    , m_window(window)
{
    m_menu = new QMenu(QStringLiteral("Stlmiť upozornenia"), menu);
    m_menu->setObjectName(QStringLiteral("muteMenu"));
    // The action that stands for the submenu in its parent menu is an object of its own, so it
    // needs the name as well.
    m_menu->menuAction()->setObjectName(QStringLiteral("muteMenu"));
    menu->insertMenu(before, m_menu);
    // With control as the context object the connection ends when control is destroyed, so the
    // captured reference is not used after that.
    connect(MenuEntries::add(m_menu, "Stlmi1h", "Na 1 hodinu"), &QAction::triggered, &control,
            [&control] { control.muteFor(3600); });
    connect(MenuEntries::add(m_menu, "Stlmi4h", "Na 4 hodiny"), &QAction::triggered, &control,
            [&control] { control.muteFor(4 * 3600); });
    connect(MenuEntries::add(m_menu, "StlmiDo", "Do času..."), &QAction::triggered, this, &MuteMenu::askForTime);
    MenuEntries::addSeparator(m_menu, "unmuteSeparator");
    QAction *unmute = MenuEntries::add(m_menu, "Zrusstlmenie", "Zrušiť stlmenie");
    connect(unmute, &QAction::triggered, &control, [&control] { control.unmute(); });
    connect(m_menu, &QMenu::aboutToShow, this, &MuteMenu::showState);
}

void MuteMenu::showState()
{
    // Ending the mute is offered only while mutedUntil() gives a valid time.
    if (QAction *unmute = m_menu->findChild<QAction *>(QStringLiteral("Zrusstlmenie")))
        unmute->setEnabled(m_control.mutedUntil().isValid());
}

// Window-modal and without a nested loop, as every box opened while a walk may run.
void MuteMenu::askForTime()
{
    auto *dialog = new QDialog(m_window);
    dialog->setObjectName(QStringLiteral("StlmiDoDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Stlmiť upozornenia"));
    // addSecs() wraps at midnight: at 23:30 the box offers 00:30.
    auto *time = new QTimeEdit(QTime::currentTime().addSecs(3600), dialog);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    auto *form = new QFormLayout(dialog);
    form->addRow(QStringLiteral("Stlmiť do:"), time);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    AlertControl *control = &m_control;
    connect(dialog, &QDialog::accepted, control, [control, time] {
        const QTime chosen = time->time();
        // The starting value carries the seconds of the current time, which the format hides.
        // Rebuilding the time drops them: opened at 14:20:37, an untouched box shows 15:20 and
        // mutes until 15:20:00.
        control->muteUntil(QTime(chosen.hour(), chosen.minute()));
    });
    dialog->open();
}
