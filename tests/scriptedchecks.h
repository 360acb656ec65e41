#pragma once

#include "monitor/walk/checkrunner.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// A check runner that connects nowhere: records what the walk asks for, in order ("http
// 127.0.0.1", "ftp 127.0.0.1 anna/tajne"), runs `during` as a check starts, and ends every
// check from the event loop as `answers` says, saying no line unless `saysLines` is set.
struct ScriptedChecks : CheckRunner
{
    QStringList calls;
    std::function<void(const QString &label)> during;
    std::function<bool(const ServiceCheck &check, const CheckRequest &request)> answers =
        [](const ServiceCheck &, const CheckRequest &) { return true; };
    bool saysLines = false;
    // An answered check's certificate, as over TLS; invalid (the default): a plain check.
    QDateTime certificateExpiry;
    QByteArray certificateFingerprint = QByteArray(32, '\x5a');

    std::unique_ptr<QObject> start(const ServiceCheck &check, const CheckRequest &request, Line line,
                                   Done done) override
    {
        const QString label = QString(check.label).toLower();
        QString call = label + ' ' + request.host;
        if (check.credentials)
            call += ' ' + request.user + '/' + request.password;
        calls << call;
        if (during)
            during(label);
        const bool answered = answers(check, request);
        CheckResult result;
        result.answered = answered;
        if (answered && certificateExpiry.isValid()) {
            result.certificateExpiry = certificateExpiry;
            result.certificateFingerprint = certificateFingerprint;
        }
        if (saysLines)
            result.lines = {check.startLine(), answered ? check.connectedLine() : check.failureLine()};
        auto token = std::make_unique<QObject>();
        QTimer::singleShot(0, token.get(), [result, line, done] {
            for (const QString &text : result.lines)
                line(text);
            done(result);
        });
        return token;
    }
};
