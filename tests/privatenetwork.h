#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

// Runs the test program once more inside a private network namespace of its own with only
// loopback up: name look-ups fail at once, echo may be switched off, and servers may listen
// on the services' own ports, all without touching the machine's network. Call first thing
// in main(); returns whether the program now runs isolated (false: unshare is not allowed).
// With smallDiskSize ("64k"), it also gets a mount namespace with a tmpfs of that size on a
// fresh folder, named by smallDisk(): a test fills it to see what a full disk does.
inline bool enterPrivateNetwork(int argc, char **argv, const char *mark, const char *smallDiskSize = nullptr)
{
    if (!qEnvironmentVariableIsSet(mark)) {
        const bool withDisk = smallDiskSize != nullptr;
        if (std::system(withDisk ? "unshare -n -m true >/dev/null 2>&1" : "unshare -n true >/dev/null 2>&1") == 0) {
            qputenv(mark, "1");
            static std::string script;
            if (withDisk) {
                qputenv("SENTINEX_SMALL_DISK_SIZE", smallDiskSize);
                script = "ip link set lo up || exit 1; d=$(mktemp -d) || exit 1; "
                         "if mount -t tmpfs -o size=\"$SENTINEX_SMALL_DISK_SIZE\" tmpfs \"$d\"; then export SENTINEX_SMALL_DISK=\"$d\"; fi; "
                         "\"$0\" \"$@\"; rc=$?; umount \"$d\" 2>/dev/null; rmdir \"$d\"; exit $rc";
            } else {
                script = "ip link set lo up && exec \"$0\" \"$@\"";
            }
            std::vector<char *> args{const_cast<char *>("unshare"), const_cast<char *>("-n")};
            if (withDisk)
                args.push_back(const_cast<char *>("-m"));
            for (const char *arg : {"--", "/bin/sh", "-c"})
                args.push_back(const_cast<char *>(arg));
            args.push_back(script.data());
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("unshare", args.data());
        }
        qputenv(mark, "0");
    }
    return qgetenv(mark) == "1";
}

// The small file system of enterPrivateNetwork(), empty when there is none.
inline QString smallDisk()
{
    return qEnvironmentVariable("SENTINEX_SMALL_DISK");
}

#ifdef SENTINEX_TEST_SOURCE_DIR
// Inside the private namespace: a local network (address/prefix of our side) on which nobody
// answers ARP, as when the machines there are switched off. False when it cannot be made.
inline bool attachSwitchedOffNetwork(const char *ourSide)
{
    const std::string command = std::string("sh " SENTINEX_TEST_SOURCE_DIR "/switched_off_lan.sh ") + ourSide;
    return std::system(command.c_str()) == 0;
}
#endif
