#pragma once

#include "monitor/settings/storebackedsettings.h"
#include "monitor/shell/settingspage.h"

// What the engine reads as the window's settings: what the page "Nastavenia" shows right now,
// saved or not. Until the page is made, that is what it would show: the values last loaded.
class ShownSettings final : public StoreBackedSettings
{
public:
    // From now on the page answers; it shows what was loaded until then.
    void setPage(const SettingsPage *page) { m_page = page; }
    void setStored(const SettingsPage::Stored &values) { m_stored = values; }
    const SettingsPage::Stored &stored() const { return m_stored; }

    QString intervalText() const override;
    bool warningWindows() const override;
    QString externalProgram() const override;
    QStringList recipients() const override;
    QString reportRootText() const override;

private:
    const SettingsPage *m_page = nullptr;
    SettingsPage::Stored m_stored;
};
