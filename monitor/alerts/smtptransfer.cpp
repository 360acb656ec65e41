#include "monitor/alerts/smtptransfer.h"

#include <QLibrary>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// libcurl and the two dozen libraries under it are loaded at the first alert e-mail, not at
// every start of the program, which most often sends none.
struct Curl
{
    CURLcode (*global_init)(long) = nullptr;
    CURL *(*easy_init)() = nullptr;
    CURLcode (*setopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*perform)(CURL *) = nullptr;
    void (*cleanup)(CURL *) = nullptr;
    const char *(*strerror)(CURLcode) = nullptr;
    curl_slist *(*slist_append)(curl_slist *, const char *) = nullptr;
    void (*slist_free_all)(curl_slist *) = nullptr;

    bool loaded() const { return slist_free_all; }
};

// Once, before the first thread: curl's global state is set up on the calling thread.
const Curl &curl()
{
    static const Curl api = [] {
        QLibrary library(QStringLiteral("curl"), 4);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load())
            return Curl{};
        const auto get = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        Curl all;
        if (get(all.global_init, "curl_global_init") && get(all.easy_init, "curl_easy_init")
            && get(all.setopt, "curl_easy_setopt") && get(all.perform, "curl_easy_perform")
            && get(all.cleanup, "curl_easy_cleanup") && get(all.strerror, "curl_easy_strerror")
            && get(all.slist_append, "curl_slist_append") && get(all.slist_free_all, "curl_slist_free_all")) {
            all.global_init(CURL_GLOBAL_DEFAULT);
            return all;   // the library stays loaded: QLibrary does not unload on destruction
        }
        return Curl{};
    }();
    return api;
}

class Finisher;

SmtpTransfer::Outcome::Failure failureOf(CURLcode code)
{
    using Failure = SmtpTransfer::Outcome::Failure;
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return Failure::Login;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return Failure::Tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::Connection;
    default:
        return Failure::Other;
    }
}

// What the transfer thread uses; shared, so that a thread outliving its finisher stays safe.
struct Job
{
    std::string url;
    SmtpTransfer::Access::Tls tls = SmtpTransfer::Access::Tls::Plain;
    std::string user, password, authorities;   // user empty: no login
    std::string sender;
    std::vector<std::string> recipients;
    QByteArray message;
    qsizetype offset = 0;
    long timeoutMs = 0;

    std::mutex mutex;
    Finisher *finisher = nullptr;   // set while somebody is to be told; guarded by mutex
    bool done = false;
    CURLcode code = CURLE_OK;
    std::string error;
};

// Tells the outcome on its context's thread, once: at the transfer's end or at the bound,
// whichever comes first. Gone with its context, and then the transfer tells nobody.
class Finisher final : public QObject
{
public:
    Finisher(std::shared_ptr<Job> job, int waitMs, QObject *context, std::function<void(SmtpTransfer::Outcome)> done)
        : QObject(context)
        , m_job(std::move(job))
        , m_done(std::move(done))
    {
        // curl keeps its own bound; this one only guards against a curl that overruns it.
        QTimer::singleShot(std::chrono::milliseconds(qint64(waitMs) + 500), Qt::PreciseTimer, this, &Finisher::deliver);
    }

    ~Finisher() override
    {
        const std::lock_guard lock(m_job->mutex);
        if (m_job->finisher == this)
            m_job->finisher = nullptr;
    }

    void deliver()
    {
        if (!m_done)
            return;
        SmtpTransfer::Outcome outcome;
        {
            const std::lock_guard lock(m_job->mutex);
            m_job->finisher = nullptr;
            outcome.sent = m_job->done && m_job->code == CURLE_OK;
            outcome.error = m_job->done ? QString::fromStdString(m_job->error)
                                        : QStringLiteral("no end within the bound");
            outcome.failure = outcome.sent ? SmtpTransfer::Outcome::Failure::None
                : m_job->done              ? failureOf(m_job->code)
                                           : SmtpTransfer::Outcome::Failure::Connection;
        }
        const auto done = std::exchange(m_done, {});
        deleteLater();
        done(outcome);   // may end the context, and this with it: nothing of this is touched after
    }

private:
    std::shared_ptr<Job> m_job;
    std::function<void(SmtpTransfer::Outcome)> m_done;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    Job &job = *static_cast<Job *>(user);
    const size_t room = size * count;
    const size_t left = size_t(job.message.size() - job.offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, job.message.constData() + job.offset, n);
    job.offset += qsizetype(n);
    return n;
}

// TLS and the login as the job asks; nothing of it for a plain job, which goes as it always did.
void secure(const Curl &api, CURL *handle, const Job &job)
{
    using Tls = SmtpTransfer::Access::Tls;
    if (job.tls == Tls::StartTlsOffered)
        api.setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    else if (job.tls == Tls::StartTlsRequired)
        api.setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!job.authorities.empty())
        api.setopt(handle, CURLOPT_CAINFO, job.authorities.c_str());
    if (!job.user.empty()) {
        api.setopt(handle, CURLOPT_USERNAME, job.user.c_str());
        api.setopt(handle, CURLOPT_PASSWORD, job.password.c_str());
    }
}

void transfer(const std::shared_ptr<Job> &job)
{
    const Curl &api = curl();
    char reason[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_FAILED_INIT;
    if (CURL *handle = api.easy_init()) {
        curl_slist *recipients = nullptr;
        for (const std::string &r : job->recipients)
            recipients = api.slist_append(recipients, r.c_str());
        api.setopt(handle, CURLOPT_URL, job->url.c_str());
        api.setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        secure(api, handle, *job);
        api.setopt(handle, CURLOPT_MAIL_FROM, job->sender.c_str());
        api.setopt(handle, CURLOPT_MAIL_RCPT, recipients);
        // One refused recipient (a mistyped address) must not keep the alert from the others.
        api.setopt(handle, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
        api.setopt(handle, CURLOPT_READFUNCTION, readMessage);
        api.setopt(handle, CURLOPT_READDATA, job.get());
        api.setopt(handle, CURLOPT_UPLOAD, 1L);
        api.setopt(handle, CURLOPT_NOSIGNAL, 1L);   // no SIGALRM on a thread of a GUI program
        api.setopt(handle, CURLOPT_TIMEOUT_MS, job->timeoutMs);
        api.setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, job->timeoutMs);
        api.setopt(handle, CURLOPT_ERRORBUFFER, reason);
        code = api.perform(handle);
        api.slist_free_all(recipients);
        api.cleanup(handle);
    }
    const std::lock_guard lock(job->mutex);
    job->done = true;
    job->code = code;
    job->error = reason[0] ? reason : api.strerror(code);
    if (job->finisher)
        QMetaObject::invokeMethod(
            job->finisher, [finisher = job->finisher] { finisher->deliver(); }, Qt::QueuedConnection);
}

// The job of a send, or nullptr with the reason it cannot start in refused.
std::shared_ptr<Job> prepare(const QString &host, int port, const SmtpTransfer::Access &access, const QString &sender,
                             const QStringList &recipients, const QByteArray &message, int waitMs,
                             SmtpTransfer::Outcome &refused)
{
    QUrl url;
    url.setScheme(access.tls == SmtpTransfer::Access::Tls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        refused = {false, QStringLiteral("invalid mail server name")};
        return nullptr;
    }
    if (!curl().loaded()) {
        refused = {false, QStringLiteral("libcurl cannot be loaded")};
        return nullptr;
    }
    auto job = std::make_shared<Job>();
    job->url = url.toString(QUrl::FullyEncoded).toStdString();
    job->tls = access.tls;
    job->authorities = access.authorities.toStdString();
    if (access.logsIn()) {
        job->user = access.user.toStdString();
        job->password = access.password.toStdString();
    }
    job->sender = sender.toStdString();
    for (const QString &r : recipients)
        job->recipients.push_back(r.toStdString());
    job->message = message;
    job->timeoutMs = std::max(waitMs, 1);
    return job;
}

// The thread owns the job from here on; the finisher only reads it.
void launch(const std::shared_ptr<Job> &job, int waitMs, QObject *context,
            std::function<void(SmtpTransfer::Outcome)> done)
{
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    auto *finisher = new Finisher(job, waitMs, context, std::move(done));
    {
        const std::lock_guard lock(job->mutex);
        job->finisher = finisher;
    }
    std::thread(transfer, job).detach();
}

}   // namespace

namespace SmtpTransfer {

void start(const QString &host, int port, const Access &access, const QString &sender, const QStringList &recipients,
           const QByteArray &message, int waitMs, QObject *context, std::function<void(Outcome)> done)
{
    Outcome refused;
    if (const auto job = prepare(host, port, access, sender, recipients, message, waitMs, refused)) {
        launch(job, waitMs, context, std::move(done));
        return;
    }
    QMetaObject::invokeMethod(
        context, [done = std::move(done), refused] { done(refused); }, Qt::QueuedConnection);
}

}   // namespace SmtpTransfer
