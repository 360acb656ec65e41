#include "checkrun.h"

#include "descriptorshortage.h"
#include "lineexchange.h"

#include <QTimer>

#include <algorithm>

CheckRun::CheckRun(const ServiceCheck &check, const CheckRequest &request, QObject *parent)
    : QObject(parent), m_check(check), m_request(request)
{
}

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
    const Dialogue dialogue = m_check.dialogue(m_request);
    m_exchange = std::make_unique<LineExchange>(m_request.waitEach, m_request.whole);
    if (m_request.tls != CheckRequest::Tls::Plain)
        m_exchange->setTls(m_request);
    // Connected once the connection stands, unless a step of the dialogue says when.
    const bool stepSaysConnected = std::any_of(dialogue.cbegin(), dialogue.cend(),
                                               [](const DialogueStep &step) { return step.marksConnected; });
    const auto connectedSignal = stepSaysConnected ? &LineExchange::dialogueConnected : &LineExchange::connected;
    connect(m_exchange.get(), connectedSignal, this, [this] { say(m_check.connectedLine()); }, Qt::SingleShotConnection);
    connect(m_exchange.get(), &LineExchange::finished, this, &CheckRun::end);
    m_exchange->start(m_request.host, m_request.port, dialogue);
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
        if (!answered)
            say(m_check.failureLine());
    }
    m_finished = true;
    m_result.answered = answered;
    m_result.elapsedMs = m_started.elapsed();
    emit finished(m_result);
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
