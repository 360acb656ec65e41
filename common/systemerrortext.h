#pragma once

#include <QString>

// Why a system call failed, as the user is told: the causes met most often (a full disk, a
// read-only disk) in Slovak, any other in the system's own words.
namespace SystemErrorText {

QString of(int systemError);   // an errno value

}   // namespace SystemErrorText
