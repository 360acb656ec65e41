#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// The IP box of the server page once IPv6 servers are allowed: an address longer than the
// field's 40 characters is said at once instead of being cut without a word, and one that is
// no good as an IPv6 address of a server (a link-local one without its zone) is refused on
// saving. With IPv6 off the box is what it always was.
class IpAddressField : public QObject
{
    Q_OBJECT

public:
    explicit IpAddressField(QLineEdit *edit);

    // Why text may not be saved as a server's address; empty when it may.
    static QString problem(const QString &text, bool ipv6);
    static QString tooLongMessage();

private:
    void inputRejected();

    QLineEdit *m_edit;
    QString m_saidFor;   // the text the message was shown for: more keys at the end say it once
};
