/*
 * Stores the alert states and the end of a mute as versioned JSON and reads them back. Encoding
 * leaves out what is not set, and decoding accepts exactly those gaps but refuses the whole
 * document for any other mismatch, so a caller gets all the states or none. load() adds checks on
 * the file itself and tells a missing file from an unreadable one; save() writes the encoded text
 * through SafeFileWrite.
 */
#include "monitor/alerts/alertstatefile.h"

#include "common/safefilewrite.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// decode() accepts no other number, so raising it makes files already written unreadable.
const int Version = 1;

// A local time written as ISODate has no offset and would be ambiguous after a change of time
// zone; fixing the offset first gives 14:00:00+02:00. Fractions of a second are dropped.
QString isoWithOffset(const QDateTime &when)
{
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

// A check is named as its report lines name it: capitals and digits, a letter first.
bool isCheckLabel(const QString &name)
{
    static const QRegularExpression label(QStringLiteral("^[A-Z][A-Z0-9]*$"));
    return label.match(name).hasMatch();
}

// The certificate's part is there only once a coming expiry was alerted.
bool readCertificate(const QJsonObject &o, AlertCheckState *state)
{
    // Both fields or neither: with just one present, the missing one fails its type test below.
    const QJsonValue certificate = o.value("certificate"), alerted = o.value("certificateAlerted");
    if (certificate.isUndefined() && alerted.isUndefined())
        return true;
    // Matches what encode() writes: toHex() gives lower-case digits, 64 of them for the 32 bytes
    // of a SHA-256.
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    // toInt(0) yields 0 for a number that is not whole, so 2.5 is refused just as 0 is.
    if (!certificate.isString() || !sha256.match(certificate.toString()).hasMatch() || !alerted.isDouble()
        || alerted.toInt(0) < 1)
        return false;
    state->certificate = QByteArray::fromHex(certificate.toString().toLatin1());
    state->certificateAlerted = alerted.toInt();
    return true;
}

// The acknowledgement's part is there only for an outage the user acknowledged.
bool readAcknowledgement(const QJsonObject &o, AlertCheckState *state)
{
    const QJsonValue when = o.value("acknowledged"), written = o.value("acknowledgedWritten");
    if (when.isUndefined() && written.isUndefined())
        return true;
    // A value that is not a string gives an empty text here and so an invalid time, which the next
    // test refuses.
    const QDateTime at = QDateTime::fromString(when.toString(), Qt::ISODate);
    if (!when.isString() || !at.isValid() || !written.isBool())
        return false;
    state->acknowledged = at.toLocalTime();
    state->acknowledgedWritten = written.toBool();
    return true;
}

// Fills state from one check's object. On false it may be partly filled, so the caller must
// discard it.
bool readCheck(const QJsonValue &value, AlertCheckState *state)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    const QJsonValue down = o.value("down"), since = o.value("since"), failures = o.value("failures"),
                     alerted = o.value("alerted"), sinceAlert = o.value("sinceAlert");
    if (!down.isBool() || !since.isString() || !failures.isDouble() || !alerted.isBool() || !sinceAlert.isDouble())
        return false;
    const QDateTime when = QDateTime::fromString(since.toString(), Qt::ISODate);
    // The default of -1 makes a fraction or a number too large for int fail the same test as a
    // negative one.
    if (!when.isValid() || failures.toInt(-1) < 0 || sinceAlert.toInt(-1) < 0)
        return false;
    *state = {down.toBool(), when.toLocalTime(), failures.toInt(), alerted.toBool(), sinceAlert.toInt()};
    // These come after the assignment above, which resets the certificate and acknowledgement
    // fields to their defaults.
    return readCertificate(o, state) && readAcknowledgement(o, state);
}

}   // namespace

QByteArray AlertStateFile::encode(const States &states, const QDateTime &mutedUntil)
{
    QJsonObject servers;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QJsonObject checks;
        for (auto c = it.value().cbegin(); c != it.value().cend(); ++c) {
            const AlertCheckState &s = c.value();
            // A check without a start was never seen. Its empty time would make decode() refuse
            // the whole file.
            if (!s.since.isValid())
                continue;
            QJsonObject check{{"down", s.down},
                              {"since", isoWithOffset(s.since)},
                              {"failures", s.failures},
                              {"alerted", s.alerted},
                              {"sinceAlert", s.sinceAlert}};
            // Written as a pair, as readCertificate() demands; the same holds for the
            // acknowledgement below.
            if (!s.certificate.isEmpty()) {
                check.insert("certificate", QString::fromLatin1(s.certificate.toHex()));
                check.insert("certificateAlerted", s.certificateAlerted);
            }
            if (s.acknowledged.isValid()) {
                check.insert("acknowledged", isoWithOffset(s.acknowledged));
                check.insert("acknowledgedWritten", s.acknowledgedWritten);
            }
            checks.insert(c.key(), check);
        }
        // A server whose checks were all skipped leaves no entry, so it is gone after a reload.
        if (!checks.isEmpty())
            servers.insert(it.key(), checks);
    }
    QJsonObject root{{"version", Version}, {"servers", servers}};
    if (mutedUntil.isValid())
        root.insert("mutedUntil", isoWithOffset(mutedUntil));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Both outputs are emptied first and filled only after the last test has passed, so false leaves
// no states and no mute. mutedUntil may be null.
bool AlertStateFile::decode(const QByteArray &bytes, States *states, QDateTime *mutedUntil)
{
    states->clear();
    if (mutedUntil)
        *mutedUntil = QDateTime();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    // A missing version reads as 0 and is refused like a wrong one.
    if (root.value("version").toInt() != Version || !root.value("servers").isObject())
        return false;
    States read;
    const QJsonObject servers = root.value("servers").toObject();
    for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
        if (!it.value().isObject())
            return false;
        const QJsonObject checks = it.value().toObject();
        AlertPolicy::ServerStates server;
        for (auto c = checks.constBegin(); c != checks.constEnd(); ++c) {
            // The label is tested first, so the index operator adds an entry only for a valid
            // name; readCheck() then fills that entry in place.
            if (!isCheckLabel(c.key()) || !readCheck(c.value(), &server[c.key()]))
                return false;
        }
        read.insert(it.key(), server);
    }
    QDateTime muted;
    // No field means no mute, but a field that is there must hold a valid time. An invalid muted
    // stays invalid through toLocalTime() below.
    if (const QJsonValue until = root.value("mutedUntil"); !until.isUndefined()) {
        muted = QDateTime::fromString(until.toString(), Qt::ISODate);
        if (!muted.isValid())
            return false;
    }
    *states = read;
    if (mutedUntil)
        *mutedUntil = muted.toLocalTime();
    return true;
}

AlertStateFile::Loaded AlertStateFile::load(States *states, QDateTime *mutedUntil) const
{
    states->clear();
    if (mutedUntil)
        *mutedUntil = QDateTime();
    const QFileInfo info(m_path);
    // exists() follows links, so a link to nowhere would look like a missing file; testing
    // isSymLink() first makes it Unreadable.
    if (!info.isSymLink() && !info.exists())
        return Loaded::Missing;
    // A link is not read through (the next save replaces it), nor anything but a plain file.
    if (info.isSymLink() || !info.isFile() || info.size() > MaxSize)
        return Loaded::Unreadable;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Loaded::Unreadable;
    // Asking for one byte more than allowed shows growth after the size test: MaxSize + 1 bytes
    // returned mean the file is too big, without reading the rest.
    const QByteArray bytes = file.read(MaxSize + 1);   // it may have grown since
    if (bytes.size() > MaxSize)
        return Loaded::Unreadable;
    // A file that opens but does not decode is Unreadable too, with the states left empty.
    return decode(bytes, states, mutedUntil) ? Loaded::Fine : Loaded::Unreadable;
}

// error may be null and is set only on failure; after a success it keeps its old text.
bool AlertStateFile::save(const States &states, QString *error, const QDateTime &mutedUntil) const
{
    SafeFileWrite file(m_path);
    if (file.replacingLink().write(encode(states, mutedUntil)))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
