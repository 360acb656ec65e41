#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; skips what is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build clang
    qt6-base-dev qt6-5compat-dev qt6-multimedia-dev libqt6svg6 qt6-qpa-plugins
    qt6-translations-l10n   # qtbase_sk.qm: Qt's own buttons and dialogs in Slovak
    fonts-liberation2       # Liberation Sans, the alert bar's font
    libcurl4-openssl-dev
    locales xvfb xauth
    iputils-ping iproute2 util-linux procps
    python3 python3-dbfread shapelib python3-pyftpdlib python3-aiosmtpd python3-openssl python3-cryptography
    hyperfine fping time   # benchmarks: the echo loop, the concurrent walk against fping, peak memory
    unrtf poppler-utils
    netcat-openbsd xdotool
    weston xwayland         # the alert bar on a Wayland desktop's X server (tests)
    dbus-daemon             # a private session bus for the desktop notification tests
    faketime                # a fast clock for the tests of a mute
    libclang-rt-14-dev
    prometheus-cpp-dev      # the metrics endpoint: its text format (the core library only)
    prometheus              # promtool and a real server for the metrics tests (its service is never used)
    prometheus-alertmanager # a real Alertmanager and amtool for the alert channel's tests (its service is never used)
    lintian                 # the package test: no lintian error in the built package
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The regional formats of the Slovak interface (and the tests that pin them) need sk_SK.
if ! locale -a 2>/dev/null | grep -qi '^sk_SK\.utf-\?8$'; then
    "${sudo_cmd[@]}" localedef -i sk_SK -f UTF-8 sk_SK.UTF-8 || echo "warning: could not generate sk_SK.UTF-8" >&2
fi
locale -a 2>/dev/null | grep -qi '^en_DK\.utf-\?8$' || "${sudo_cmd[@]}" localedef -i en_DK -f UTF-8 en_DK.UTF-8 || echo "warning: could not generate en_DK.UTF-8 (ISO dates in tests)" >&2
