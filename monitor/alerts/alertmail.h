#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The alert e-mail: who sends it to whom, and the message itself as it goes over the wire
// (header lines, then a plain-text part in UTF-8, quoted-printable, every line ended by CR LF).
class AlertMail
{
public:
    AlertMail(const QString &sender, const QStringList &recipients, const QString &serverText, const QString &detail,
              const QDateTime &now);
    virtual ~AlertMail() = default;

    QString sender() const { return m_sender; }
    // The recipients as listed; one with a control character is left out, so that it can
    // never end an SMTP command early.
    QStringList recipients() const { return m_recipients; }
    virtual QString subject() const;
    virtual QStringList bodyLines() const;
    QByteArray message() const;

    // Every control character becomes a blank: a text from outside cannot add a header or a line.
    static QString withoutControls(const QString &text);
    static bool hasControls(const QString &text);

protected:
    QString m_sender;
    QStringList m_recipients;
    QString m_serverText;
    QString m_detail;
    QDateTime m_now;
};
