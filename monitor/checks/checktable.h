#pragma once

#include "monitor/checks/servicecheck.h"

#include <QLatin1StringView>

#include <span>

// The service checks a walk runs after each echo exchange, in the order it runs them.
namespace CheckTable {

std::span<const ServiceCheck *const> all();
// The fields of each, in the same order.
std::span<const CheckFields *const> fields();
// The labels in words, in the table's order: "HTTP, FTP, SMTP a POP3".
QString labelsListed();
// By label or alert name ("POP3" or "POP"); nullptr when there is none.
const ServiceCheck *find(QLatin1StringView name);

// The server table's fields for these checks: the address and the echo's switch, then the
// switch and login of each check the first tables were made for; the server options (their
// TLS modes, their pins, the slow limit) as the first group appended on first use, then each
// other check's fields as a group of its own.
TableLayout layoutOf(std::span<const ServiceCheck *const> checks);
// The layout for all().
const TableLayout &layout();

}   // namespace CheckTable
