#pragma once

#include "monitor/checks/checkrun.h"
#include "monitor/checks/servicecheck.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Starts the service checks of a walk. NetworkCheckRunner runs them over the network; a test puts in its
// own to see what the walk asks for and to script what comes back.
class CheckRunner
{
public:
    using Line = std::function<void(const QString &line)>;
    using Done = std::function<void(const CheckResult &result)>;

    virtual ~CheckRunner() = default;
    // Starts check on request. Its lines go to line as they come, its end to done, always from
    // the event loop, never from inside start(). Destroying the returned object drops the check:
    // nothing more comes.
    virtual std::unique_ptr<QObject> start(const ServiceCheck &check, const CheckRequest &request, Line line,
                                           Done done) = 0;
};
