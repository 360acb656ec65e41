// Feeds arbitrary bytes to the metrics endpoint's request reader: it must end, never crash,
// take as the scrape only a head that begins with the exact request line and ends the bytes,
// and never let a head beyond the bound through.
#include "monitor/metrics/metricsrequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MetricsRequest::Verdict verdict = MetricsRequest::verdict(bytes);
    if (verdict == MetricsRequest::Verdict::Metrics) {
        const bool exactLine = bytes.startsWith("GET /metrics HTTP/1.1\r\n")
            || bytes.startsWith("GET /metrics HTTP/1.1\n") || bytes.startsWith("GET /metrics HTTP/1.0\r\n")
            || bytes.startsWith("GET /metrics HTTP/1.0\n");
        const bool headEndsTheBytes = bytes.endsWith("\r\n\r\n") || bytes.endsWith("\n\n");
        if (!exactLine || !headEndsTheBytes || bytes.size() > MetricsRequest::MaxHeadBytes)
            std::abort();
    }
    if (verdict == MetricsRequest::Verdict::Incomplete && bytes.size() > MetricsRequest::MaxHeadBytes)
        std::abort();
    return 0;
}
