#include "smtptransfer.h"

#include "localwait.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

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
    char reason[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_FAILED_INIT;
    if (CURL *curl = curl_easy_init()) {
        curl_slist *recipients = nullptr;
        for (const std::string &r : job->recipients)
            recipients = curl_slist_append(recipients, r.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, job->sender.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        // One refused recipient (a mistyped address) must not keep the alert from the others.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
        curl_easy_setopt(curl, CURLOPT_READDATA, job.get());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);   // no SIGALRM on a thread of a GUI program
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job->timeoutMs);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job->timeoutMs);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
        code = curl_easy_perform(curl);
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
    }
    const std::lock_guard lock(job->mutex);
    job->done = true;
    job->code = code;
    job->error = reason[0] ? reason : curl_easy_strerror(code);
    if (job->waiter)
        QMetaObject::invokeMethod(job->waiter, &LocalWait::finish, Qt::QueuedConnection);
}

// Before the first thread: curl's global state is set up once, on the calling thread.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

    initialiseCurl();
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
