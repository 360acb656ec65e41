/*
 * Picks the exchange a check's transport needs and gives every kind the same timers and the same
 * ending. armWait() bounds the current step and startWhole() the entire exchange; either one
 * running out leads to the subclass's timedOut(). succeed() and fail() mark the exchange over,
 * stop both timers and queue finished().
 */
#include "monitor/checks/checkexchange.h"

#include "monitor/checks/datagramexchange.h"
#include "monitor/checks/lineexchange.h"
#include "monitor/checks/requestexchange.h"
#include "monitor/checks/servicecheck.h"

#include <type_traits>

CheckExchange::CheckExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange,
                             QObject *parent)
    : QObject(parent)
    , m_waitEach(waitEach)
    , m_wholeExchange(wholeExchange)
{
    for (QTimer *timer : {&m_waitTimer, &m_wholeTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The guard keeps timedOut() from running on an exchange that has already ended.
        connect(timer, &QTimer::timeout, this, [this] {
            if (!m_over)
                timedOut();
        });
    }
}

CheckExchange::~CheckExchange()
{
    m_over = true;
    m_connection.abort();
}

void CheckExchange::setTls(const CheckRequest &request)
{
    m_connection.setTls(request);
}

std::unique_ptr<CheckExchange> CheckExchange::madeFor(const ServiceCheck &check, const CheckRequest &request)
{
    std::unique_ptr<CheckExchange> exchange = std::visit(
        [&](const auto &transport) -> std::unique_ptr<CheckExchange> {
            using T = std::decay_t<decltype(transport)>;
            // A request transport with nothing to ask of this server: the line dialogue.
            if constexpr (std::is_same_v<T, RequestTransport>) {
                const QByteArray asked = transport.request(request);
                if (asked.isEmpty())
                    return std::make_unique<LineExchange>(check.dialogue(request), request.waitEach, request.whole);
                // The closure holds its own copies of judge and request, since the exchange
                // outlives this call and the references passed to it.
                return std::make_unique<RequestExchange>(
                    asked,
                    [judge = transport.judge, request](const BoundedAnswer &answer) { return judge(request, answer); },
                    request.waitEach, request.whole);
            } else if constexpr (std::is_same_v<T, DatagramTransport>)
                return std::make_unique<DatagramExchange>(
                    transport.query(request),
                    [judge = transport.judge, request](const QByteArray &query, const QByteArray &reply) {
                        return judge(request, query, reply);
                    },
                    request.waitEach, request.whole);
            else
                return std::make_unique<LineExchange>(check.dialogue(request), request.waitEach, request.whole);
        },
        check.transport);
    // Done before the exchange is handed out, because setTls() has to come before start().
    if (request.tls != CheckRequest::Tls::Plain)
        exchange->setTls(request);
    return exchange;
}

void CheckExchange::startWhole()
{
    m_wholeTimer.start(m_wholeExchange);
}

void CheckExchange::armWait()
{
    armWait(m_waitEach);
}

void CheckExchange::armWait(std::chrono::milliseconds bound)
{
    // Starting a running timer restarts it, so a new wait replaces the one before, while
    // m_wholeTimer runs on untouched.
    m_waitTimer.start(bound);
}

void CheckExchange::stopWait()
{
    m_waitTimer.stop();
}

void CheckExchange::succeed()
{
    m_over = true;
    m_waitTimer.stop();
    m_wholeTimer.stop();
    // Queued, so finished() comes only after the calling code has returned to the event loop; with
    // this as context, the call is dropped if the exchange is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(true); }, Qt::QueuedConnection);
}

void CheckExchange::fail(const QString &why)
{
    // The end and its reason are recorded before the abort, so code that the abort may run already
    // finds isOver() true.
    m_over = true;
    m_failure = why;
    m_connection.abort();
    m_waitTimer.stop();
    m_wholeTimer.stop();
    QMetaObject::invokeMethod(
        this, [this] { emit finished(false); }, Qt::QueuedConnection);
}

void CheckExchange::failJudged(const QString &judgement)
{
    // Kept beside the failure text because CheckRun says an extra line only when a judgement is
    // present.
    m_judgement = judgement;
    fail(judgement);
}
