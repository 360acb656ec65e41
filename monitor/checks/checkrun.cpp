#include "monitor/checks/checkrun.h"

#include "common/descriptorshortage.h"
#include "monitor/checks/checkexchange.h"

#include <QTimer>

CheckRun::CheckRun(const ServiceCheck &check, const CheckRequest &request, QObject *parent)
    : QObject(parent)
    , m_check(check)
    , m_request(request)
{}

CheckRun::~CheckRun() = default;   // the exchange goes with it, and so does every line still to come

void CheckRun::start()
{
    m_started.start();
    say(m_check.startLine());
    if (!m_request.refusal.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            say(m_request.refusal);
            end(false);
        });
        return;
    }
    m_exchange = CheckExchange::madeFor(m_check, m_request);
    connect(
        m_exchange.get(), &CheckExchange::connected, this, [this] { say(m_check.connectedLine()); },
        Qt::SingleShotConnection);
    connect(m_exchange.get(), &CheckExchange::finished, this, &CheckRun::end);
    m_exchange->start(m_request.host, m_request.port);
}

void CheckRun::say(const QString &text)
{
    m_result.lines << text;
    emit line(text);
}

// From the exchange's own finished(), which never comes from inside its start(), or queued by
// start() for a refused request, which has no exchange.
void CheckRun::end(bool answered)
{
    // Out of descriptors, a check fails whatever the server does (even a certificate store
    // cannot be read): the line names that, and nothing of the server's is believed.
    m_result.localCause = answered ? QString() : DescriptorShortage::cause();
    if (!m_result.localCause.isEmpty()) {
        say(m_check.localCauseLine(m_result.localCause));
    } else {
        if (m_exchange)
            takeCertificate(answered);
        if (!answered && m_exchange && !m_exchange->judgement().isEmpty())
            say(judgementLine(m_exchange->judgement()));
        if (!answered)
            say(m_check.failureLine());
    }
    m_finished = true;
    m_result.answered = answered;
    m_result.elapsedMs = m_started.elapsed();
    emit finished(m_result);
}

// The check's own words on an answer it judged wrong: "HTTP - stav 503".
QString CheckRun::judgementLine(const QString &judgement) const
{
    return QString(m_check.label) + QStringLiteral(" - ") + judgement;
}

void CheckRun::takeCertificate(bool answered)
{
    if (const auto &certificate = m_exchange->peerCertificate()) {
        m_result.certificateExpiry = certificate->expiryDate();
        m_result.certificateFingerprint = certificate->digest(QCryptographicHash::Sha256);
    }
    m_result.presented = m_exchange->presentedCertificate();
    if (answered)
        return;
    m_result.certificateFault = m_exchange->certificateFault();
    m_result.faultPinned = m_exchange->faultPinned();
    if (m_result.certificateFault != CertificateFault::None)
        say(m_check.certificateLine(m_result.certificateFault));
}
