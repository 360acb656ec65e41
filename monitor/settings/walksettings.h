#pragma once

// Whether a walk checks all servers at once (key ConcurrentWalk of the settings store, section
// Sets, "1" or "0"). Read at every walk start, by the monitor with or without a window; absent
// or anything but "1" is off.
bool concurrentWalkSetting();
// Throws StoreError.
void writeConcurrentWalkSetting(bool on);

// Whether servers may be IPv6 addresses or names with only IPv6 addresses (key Ipv6, "1" or
// "0"). Absent or anything but "1" is off: names lead to IPv4 addresses only.
bool ipv6Setting();
// Off where the key was never written writes nothing. Throws StoreError.
void writeIpv6Setting(bool on);
