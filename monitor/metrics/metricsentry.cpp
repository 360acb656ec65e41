// The entry of the metrics module (sentinex-metrics.so): the endpoint and prometheus-cpp,
// loaded by MetricsService only when the settings turn the endpoint on.
#include "monitor/metrics/metricsendpoint.h"

#include <utility>

extern "C" MetricsListener *sentinexMetricsEndpoint(MetricsListener::Snapshots *snapshots)
{
    return new MetricsEndpoint(std::move(*snapshots));
}
