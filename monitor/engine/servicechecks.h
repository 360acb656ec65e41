#pragma once

#include <QString>

// The service checks of one server, in the order the walk runs them. Each check runs to its
// end before it returns, writes its own lines and raises its own alerts; it may let waiting
// events run while it connects.
class ServiceChecks
{
public:
    virtual ~ServiceChecks() = default;

    virtual void setHost(const QString &address) = 0;   // `Edit1`
    // The table entry's text the checks after setHost belong to, for figures only.
    virtual void setEntry(const QString &entryText) { (void)entryText; }
    virtual void http() = 0;                            // `btnhttp`
    virtual void ftp(const QString &user, const QString &password) = 0;   // `btnftp`
    virtual void smtp() = 0;                            // `btnsmtp`
    virtual void pop(const QString &user, const QString &password) = 0;   // `btnpop`
};

// Until the real checks are wired in: nothing is checked.
class NoServiceChecks final : public ServiceChecks
{
public:
    void setHost(const QString &) override {}
    void http() override {}
    void ftp(const QString &, const QString &) override {}
    void smtp() override {}
    void pop(const QString &, const QString &) override {}
};
