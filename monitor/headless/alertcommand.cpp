/*
 * Sends a mute or unmute request to the running monitor through its local socket and turns the
 * answer into a line of text and an exit status. run() builds the request line with AlertControl,
 * passes it to SingleInstance::request() and reads the reply, which AlertControl::done() sorts
 * into accepted or refused. Nothing here changes the alert state itself: that happens in the
 * process that answers.
 */
#include "monitor/headless/alertcommand.h"

#include "common/datalocation.h"
#include "common/regionaltime.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/headless/singleinstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace AlertCommand {

int run(const QStringList &arguments, const QString &tableFolder, QTextStream &out, QTextStream &err)
{
    const qsizetype mute = arguments.indexOf(QStringLiteral("--mute"));
    if (mute >= 0 && arguments.contains(QStringLiteral("--unmute"))) {
        err << QStringLiteral("--mute a --unmute sa navzájom vylučujú: zadajte len jednu z nich") << Qt::endl;
        return BadValue;
    }
    // value() gives an empty string past the end, so "--mute" as the last argument needs no bounds
    // check and reaches the message below with an empty span.
    const QString span = mute >= 0 ? arguments.value(mute + 1) : QString();
    const QByteArray request = mute >= 0 ? AlertControl::muteRequest(span) : AlertControl::unmuteRequest();
    if (request.isEmpty()) {
        err << QStringLiteral("--mute chce dĺžku (napr. 30m, 1h, 4h, 2d; najviac 7d) alebo čas dňa (22:30), nie „%1“")
                   .arg(span)
            << Qt::endl;
        return BadValue;
    }
    QString problem;
    const QByteArray answer = SingleInstance::request(tableFolder, request, &problem).trimmed();
    if (answer.isEmpty()) {
        // An empty problem means that there was no connection or no reply. Otherwise
        // SingleInstance has said why it would not talk, and its words are shown.
        err << (problem.isEmpty() ? QStringLiteral("Sentinex s touto tabuľkou serverov nebeží.") : problem) << Qt::endl;
        return NotRunning;
    }
    if (!AlertControl::done(answer)) {
        err << QStringLiteral("Sentinex požiadavku odmietol: %1").arg(QString::fromUtf8(answer)) << Qt::endl;
        return NotRunning;
    }
    const QList<QByteArray> parts = answer.split(' ');
    // The second word of an accepted answer is read as an ISO time and shown in local time. With
    // no such word, or one that is no time, until is invalid and the alerts are reported as
    // unmuted.
    const QDateTime until = QDateTime::fromString(QString::fromLatin1(parts.value(1)), Qt::ISODate).toLocalTime();
    out << (until.isValid() ? AlertControl::mutedLine(until) : AlertControl::unmutedLine()) << Qt::endl;
    // The request has taken effect here, yet the status is not 0, so a script also learns that the
    // state was not saved.
    if (parts.contains("unsaved")) {
        err << QStringLiteral("Stav výstrah sa nedal uložiť: stlmenie platí len do ukončenia monitora.") << Qt::endl;
        return NotRunning;
    }
    return 0;
}

int runFromMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    RegionalTime::useEnvironmentLocale();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(QCoreApplication::arguments().mid(1), DataLocation::current().tableFolder(), out, err);
}

}   // namespace AlertCommand
