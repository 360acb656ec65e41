#include "smtptransfer.h"

#include "localwait.h"

#include <QDeadlineTimer>
#include <QLibrary>
#include <QUrl>

#include <curl/curl.h>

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
            return all; // the library stays loaded: QLibrary does not unload on destruction
        }
        return Curl{};
    }();
    return api;
}

// What the transfer thread uses; shared, so that a thread outliving its waiter stays safe.
struct Job
{
    std::string url;
    std::string sender;
    std::vector<std::string> recipients;
    QByteArray message;
    qsizetype offset = 0;
    long timeoutMs = 0;

    std::mutex mutex;
    LocalWait *waiter = nullptr;   // set while somebody waits; guarded by mutex
    bool done = false;
    CURLcode code = CURLE_OK;
    std::string error;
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
        api.setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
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
    if (job->waiter)
        QMetaObject::invokeMethod(job->waiter, &LocalWait::finish, Qt::QueuedConnection);
}

} // namespace

namespace SmtpTransfer {

Outcome send(const QString &host, int port, const QString &sender, const QStringList &recipients,
             const QByteArray &message, int waitMs)
{
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return {false, false, QStringLiteral("invalid mail server name")};

    if (!curl().loaded())
        return {false, false, QStringLiteral("libcurl cannot be loaded")};
    auto job = std::make_shared<Job>();
    job->url = url.toString(QUrl::FullyEncoded).toStdString();
    job->sender = sender.toStdString();
    for (const QString &r : recipients)
        job->recipients.push_back(r.toStdString());
    job->message = message;
    job->timeoutMs = std::max(waitMs, 1);

    LocalWait wait(LocalWait::Input::Held);
    {
        const std::lock_guard lock(job->mutex);
        job->waiter = &wait;
    }
    std::thread worker(transfer, job);
    // curl keeps its own bound; this one only guards against a curl that overruns it.
    wait.wait(QDeadlineTimer(qint64(waitMs) + 500));
    Outcome outcome;
    bool done = false;
    {
        const std::lock_guard lock(job->mutex);
        job->waiter = nullptr;
        done = job->done;
        outcome.sent = done && job->code == CURLE_OK;
        outcome.error = done ? QString::fromStdString(job->error) : QStringLiteral("no end within the bound");
    }
    // Cut short by the program's end, not by the mail server: neither sent nor failed.
    outcome.abandoned = !done && wait.programEnding();
    if (done)
        worker.join();
    else
        worker.detach();
    return outcome;
}

} // namespace SmtpTransfer
