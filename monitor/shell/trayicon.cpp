/*
 * Builds the tray icon with its popup menu and turns activations of the icon, sorted by actionFor,
 * into openRequested. The menu entries are only created here; whoever owns the object connects
 * their actions.
 */
#include "monitor/shell/trayicon.h"

#include "monitor/shell/menuentries.h"
#include "monitor/shell/programicon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Shared by the whole process and kept until set again; a negative value leaves the question to
// the desktop.
int availableOverride = -1;

}   // namespace

TrayIcon::TrayIcon(QObject *parent) : QObject(parent), m_menu(new QMenu), m_icon(new QSystemTrayIcon(this))
{
    m_menu->setObjectName(QStringLiteral("menu"));
    openAction = MenuEntries::add(m_menu, "openAction", "Otvoriť");
    closeAction = MenuEntries::add(m_menu, "closeAction", "Zatvoriť");
    MenuEntries::addSeparator(m_menu, "trayReportsSeparator");
    reportsAction = MenuEntries::add(m_menu, "reportsAction", "Reporty");
    MenuEntries::addSeparator(m_menu, "trayQuitSeparator");
    quitAction = MenuEntries::add(m_menu, "quitAction", "Ukončiť");

    m_icon->setIcon(programIcon());
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (actionFor(reason) == Action::Open)
            emit openRequested();
    });
    m_icon->show();
}

// The menu has no parent widget; the icon goes first so that it never shows a deleted menu.
TrayIcon::~TrayIcon()
{
    // The icon is also a child of this object, but deleting it here takes it off the child list,
    // so it is not deleted twice.
    delete m_icon;
    delete m_menu;
}

void TrayIcon::setToolTip(const QString &text)
{
    m_icon->setToolTip(text);
}

QString TrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

bool TrayIcon::available()
{
    if (availableOverride >= 0)
        return availableOverride == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::overrideAvailable(int available)
{
    availableOverride = available;
}

TrayIcon::Action TrayIcon::actionFor(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger and DoubleClick both open, so one double click can emit openRequested twice. Context
    // stays out because the menu set on the icon answers it.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        return Action::Open;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return Action::None;
}
