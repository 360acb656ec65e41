/*
 * Answers each setting from the page once one is set, and until then from the values last loaded.
 * The interval and the text fields pass through the page's own limits, so both sources agree.
 */
#include "monitor/shell/shownsettings.h"

QString ShownSettings::intervalText() const
{
    return m_page ? m_page->intervalText() : SettingsPage::intervalShown(m_stored.interval);
}

bool ShownSettings::warningWindows() const
{
    return m_page ? m_page->warningWindows() : m_stored.alert;
}

QString ShownSettings::externalProgram() const
{
    return m_page ? m_page->externalProgram() : SettingsPage::fieldShown(m_stored.externalProgram);
}

QStringList ShownSettings::recipients() const
{
    return m_page ? m_page->recipients() : m_stored.recipients;
}

QString ShownSettings::reportRootText() const
{
    return m_page ? m_page->reportRootText() : SettingsPage::fieldShown(m_stored.reportRoot);
}
