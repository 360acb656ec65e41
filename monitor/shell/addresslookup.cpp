/*
 * Carries a look-up through three steps: lookUpAddress() notes the record and starts the resolver,
 * PingDnsLookupDone() takes the result and asks the user, and answered() puts the address into the
 * page. The table may move between the steps, so stillOnRecord() compares it with the noted record
 * before the question and again before the change.
 */
#include "monitor/shell/addresslookup.h"

#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverpage.h"

#include <exception>

AddressLookup::AddressLookup(ServerTable &table, ServerPage &page, QWidget *window)
    : QObject(window)
    , m_table(table)
    , m_page(page)
    , m_window(window)
    , m_ping(new ::Ping(this))
{
    m_ping->setSize(56);
    m_ping->setTimeout(4000);
    m_ping->setTTL(64);
    m_ping->setFlags(0);
    connect(m_ping, &Ping::OnDnsLookupDone, this, &AddressLookup::PingDnsLookupDone);
    connect(m_ping, &Ping::handlerFailed, this,
            [this](const QString &message) { MessageBoxes::current().openError(m_window, message); });
}

// A look-up still under way ends here without an answer to anybody.
AddressLookup::~AddressLookup()
{
    // m_ping is a child, deleted by the QObject destructor after this object's own members are
    // gone. Without the disconnect a late signal could reach a slot that uses them.
    disconnect(m_ping, nullptr, this, nullptr);
    showDefaultCursor();
}

QString AddressLookup::failureMessage()
{
    return QStringLiteral("DNS -Došlo k chybe pri zisťovaní IP adresy");
}

QString AddressLookup::question(const QString &address)
{
    return QStringLiteral("IP Adresa je \"%1\". Má sa touto adresou nahradiť pôvodná adresa?").arg(address);
}

QString AddressLookup::recordChangedMessage()
{
    return QStringLiteral("Adresa sa nezapísala: aktuálny záznam sa medzitým zmenil.");
}

void AddressLookup::lookUpAddress()
{
    if (!m_table.isOpen())
        return;
    const QString host = m_table.value(QStringLiteral("IP"));
    if (host.isEmpty())
        return;
    // Has to come before ResolveHost(), because the answer is judged against what is noted here.
    rememberRecord();
    showHourglass();
    // Qt does not support exceptions that leave a slot, so they end here as a message. The IPv6
    // option is read for each look-up, so a changed setting counts from the next click.
    try {
        m_ping->setIpv6(ipv6Setting());
        m_ping->ResolveHost(host);
    } catch (const std::exception &error) {
        showDefaultCursor();
        MessageBoxes::current().openError(m_window, QString::fromLocal8Bit(error.what()));
        return;
    }
    showDefaultCursor();
}

void AddressLookup::PingDnsLookupDone(::Ping *Sender, quint16 Error)
{
    showDefaultCursor();
    if (Error == ::Ping::LookupCancelled)
        return;   // the program is closing; nobody asked for this answer
    if (Error != 0) {
        MessageBoxes::current().openPlain(m_window, failureMessage());
        return;
    }
    if (!stillOnRecord()) {
        MessageBoxes::current().openPlain(m_window, recordChangedMessage());
        return;
    }
    const QString address = Sender->ResolvedAddress();
    // The reply comes through a callback, which carries its own copy of the address and need not
    // ask the component again.
    MessageBoxes::current().openYesNo(m_window, QStringLiteral("Sentinex"), question(address), this,
                                      [this, address](bool yes) { answered(address, yes); });
}

void AddressLookup::answered(const QString &address, bool yes)
{
    if (!yes)
        return;
    if (!stillOnRecord()) {
        MessageBoxes::current().openPlain(m_window, recordChangedMessage());
        return;
    }
    m_page.setFieldInEditing(QStringLiteral("IP"), address);
}

void AddressLookup::rememberRecord()
{
    m_record = m_table.currentRecord();
    m_adding = m_table.state() == ServerTable::State::Insert;
}

// A record being added has no number yet: it is the same one while the table is still adding.
bool AddressLookup::stillOnRecord() const
{
    if (!m_table.isOpen())
        return false;
    const bool adding = m_table.state() == ServerTable::State::Insert;
    // Both parts must match. With record 7 noted outside an insert, the answer counts while the
    // table is on 7 and not adding; it is dropped on record 8 or once an insert has begun.
    return adding == m_adding && m_table.currentRecord() == m_record;
}

void AddressLookup::showHourglass()
{
    // At most one busy cursor is held, so a single reset ends it however often this was called.
    if (!m_hourglass)
        m_hourglass.emplace();
}

void AddressLookup::showDefaultCursor()
{
    // Does nothing when no cursor is held, so every way out may call it, the destructor included.
    m_hourglass.reset();
}
