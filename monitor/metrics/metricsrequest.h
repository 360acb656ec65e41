#pragma once

#include <QByteArray>

// What the metrics endpoint makes of the bytes a client has sent so far. Only the exact request
// line "GET /metrics" (HTTP/1.0 or 1.1) with a head that announces no body is the scrape: the
// path is compared as sent, never decoded or normalised, so "//metrics", "/./metrics" or
// "/%6detrics" are other paths.
namespace MetricsRequest {

enum class Verdict {
    Incomplete,   // the head has not ended yet
    TooLarge,   // the head is larger than MaxHeadBytes: dropped without an answer
    Metrics,   // the scrape
    NotFound,   // another method or another path
    BadRequest,   // not HTTP/1.0 or 1.1, a malformed head, or a body
};

constexpr int MaxHeadBytes = 8 * 1024;

Verdict verdict(const QByteArray &received);

}   // namespace MetricsRequest
