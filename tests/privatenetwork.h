#pragma once

#include <QtGlobal>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

// Runs the test program once more inside a private network namespace of its own with only
// loopback up: name look-ups fail at once, echo may be switched off, and servers may listen
// on the services' own ports, all without touching the machine's network. Call first thing
// in main(); returns whether the program now runs isolated (false: unshare is not allowed).
inline bool enterPrivateNetwork(int argc, char **argv, const char *mark)
{
    if (!qEnvironmentVariableIsSet(mark)) {
        if (std::system("unshare -n true >/dev/null 2>&1") == 0) {
            qputenv(mark, "1");
            std::vector<char *> args{
                const_cast<char *>("unshare"), const_cast<char *>("-n"),
                const_cast<char *>("--"),      const_cast<char *>("/bin/sh"),
                const_cast<char *>("-c"),      const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\"")};
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("unshare", args.data());
        }
        qputenv(mark, "0");
    }
    return qgetenv(mark) == "1";
}

#ifdef SENTINEX_TEST_SOURCE_DIR
// As enterPrivateNetwork, but with a mount namespace too and the IPv6 network of echo6_netns.sh:
// a host at 2001:db8:6::2 on a link of ours (2001:db8:6::1), names of our own in a hosts file.
inline bool enterIpv6Network(int argc, char **argv, const char *mark)
{
    if (!qEnvironmentVariableIsSet(mark)) {
        if (std::system("unshare -n -m true >/dev/null 2>&1") == 0) {
            qputenv(mark, "1");
            std::vector<char *> args{
                const_cast<char *>("unshare"), const_cast<char *>("-n"),
                const_cast<char *>("-m"),      const_cast<char *>("--"),
                const_cast<char *>("/bin/sh"), const_cast<char *>(SENTINEX_TEST_SOURCE_DIR "/echo6_netns.sh"),
                const_cast<char *>("0"),       const_cast<char *>("2147483647"),
                const_cast<char *>("keep"),    const_cast<char *>("0")};
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("unshare", args.data());
        }
        qputenv(mark, "0");
    }
    return qgetenv(mark) == "1";
}

// Inside the private namespace: a local network (address/prefix of our side) on which nobody
// answers ARP, as when the machines there are switched off. False when it cannot be made.
inline bool attachSwitchedOffNetwork(const char *ourSide)
{
    const std::string command = std::string("sh " SENTINEX_TEST_SOURCE_DIR "/switched_off_lan.sh ") + ourSide;
    return std::system(command.c_str()) == 0;
}
#endif
