#pragma once

#include <QString>

// Whether this process has run out of file descriptors (its limit, or the system's): then a
// connection, a name look-up, a certificate store or a program start fails for a local cause,
// which no server is to be blamed or alerted for.
namespace DescriptorShortage {

// Empty while a few more files can be opened; otherwise the cause, in Slovak.
QString cause();

}   // namespace DescriptorShortage
