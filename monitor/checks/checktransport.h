#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <variant>

struct CheckRequest;

// What a check's request got back over TCP: the status line, the header lines (without their
// line ends) and the body as far as it was read, never more than MaxBodyBytes.
struct BoundedAnswer
{
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;   // the status line and the headers
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;

    QByteArray statusLine;
    QByteArrayList headers;
    QByteArray body;
    bool bodyCut = false;   // the body went on beyond MaxBodyBytes and was not read further

    // The value of the first header of that name (either case), trimmed; empty when none.
    QByteArray header(const QByteArray &name) const;
};

// What a check makes of one reply to its query.
struct DatagramVerdict
{
    enum Kind {
        Passed,
        Failed,   // the reply is the service's, and wrong: `why` says how
        NotMine,   // a stray reply (another query's, or garbage): still waiting
        Truncated,   // the reply did not fit a datagram: the query goes again over TCP
    };
    Kind kind = NotMine;
    QString why;
};

// Today's transport: the check's dialogue of lines over TCP (ServiceCheck::dialogue).
struct LineDialogueTransport
{};

// One request over TCP, after TLS when the request's mode says so (implicit TLS from the start),
// and an answer read up to its end, its Content-Length or its bound. The judge returns an empty
// text when the answer passes, else the reason, in words for the user; the request gives it the
// server's options (what answer is expected). A request that is empty (nothing to ask of this
// server) makes the check the line dialogue of ServiceCheck::dialogue.
struct RequestTransport
{
    QByteArray (*request)(const CheckRequest &request);
    QString (*judge)(const CheckRequest &request, const BoundedAnswer &answer);
};

// A query in a UDP datagram, sent again while nothing answers; a reply judged truncated makes
// the same query go over TCP with its two-byte length in front, answered the same way.
struct DatagramTransport
{
    QByteArray (*query)(const CheckRequest &request);
    DatagramVerdict (*judge)(const CheckRequest &request, const QByteArray &query, const QByteArray &reply);
};

// How a check talks to its service; a line dialogue unless it says otherwise.
using CheckTransport = std::variant<LineDialogueTransport, RequestTransport, DatagramTransport>;
