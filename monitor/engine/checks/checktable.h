#pragma once

#include "servicecheck.h"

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

} // namespace CheckTable
