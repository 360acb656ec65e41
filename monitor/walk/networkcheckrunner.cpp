/*
 * Runs one check as a CheckRun, on the port set for its label or else the request's.
 */
#include "monitor/walk/networkcheckrunner.h"

std::unique_ptr<QObject> NetworkCheckRunner::start(const ServiceCheck &check, const CheckRequest &request, Line line,
                                                   Done done)
{
    CheckRequest onPort = request;
    onPort.port = m_ports.value(QString(check.label), request.port);
    auto run = std::make_unique<CheckRun>(check, onPort);
    // The run is its own context: destroying it ends both callbacks.
    QObject::connect(run.get(), &CheckRun::line, run.get(), std::move(line));
    QObject::connect(run.get(), &CheckRun::finished, run.get(), std::move(done));
    run->start();
    return run;
}
