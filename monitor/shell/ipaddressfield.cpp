/*
 * Ties one QLineEdit to the width of the address field. Input the edit rejects leads to a message
 * box, and the static check applies the same width to a whole text before ServerAddress judges its
 * form.
 */
#include "monitor/shell/ipaddressfield.h"

#include "monitor/data/servertable.h"
#include "monitor/echo/serveraddress.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/messageboxes.h"

#include <QLineEdit>

IpAddressField::IpAddressField(QLineEdit *edit) : QObject(edit), m_edit(edit)
{
    connect(edit, &QLineEdit::inputRejected, this, &IpAddressField::inputRejected);
}

QString IpAddressField::tooLongMessage()
{
    return QStringLiteral(
               "IP adresa sa nezmestí do poľa, pojme najviac %1 znakov. Adresu IPv6 napíšte skrátene "
               "(2001:db8::1 namiesto 2001:0db8:0000:…), adresu IPv4 ako IPv4 (192.0.2.1, nie ::ffff:192.0.2.1).")
        .arg(AddressField.width);
}

QString IpAddressField::problem(const QString &text, bool ipv6)
{
    // With IPv6 off the length is not checked here, only by whatever ServerAddress does.
    if (ipv6 && text.size() > AddressField.width)
        return tooLongMessage();
    return ServerAddress::problem(text, ipv6);
}

// Typed or pasted beyond the field's end: the box keeps what fits, and says so.
void IpAddressField::inputRejected()
{
    // m_saidFor starts empty, so a rejection that leaves the box empty is silent too.
    if (m_edit->isReadOnly() || m_edit->text() == m_saidFor || !ipv6Setting())
        return;
    m_saidFor = m_edit->text();
    MessageBoxes::current().plain(m_edit->window(), tooLongMessage());
}
