#!/bin/bash
# The Debian package of this build: its files, its dependencies and lintian's verdict (no error;
# its warnings are printed). Skipped (77) where dpkg-deb or lintian is missing or no package was
# built (cmake --build <dir> --target package).
set -u
build="$1"
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb"; exit 77; }
deb=$(ls -t "$build"/sentinex_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package built in $build"; exit 77; }
echo "checking $deb"
files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
control=$(dpkg-deb --field "$deb")
status=0
for path in /usr/lib/sentinex/sentinex /usr/lib/sentinex/sentiview /usr/lib/sentinex/alarmbox \
            /usr/lib/sentinex/sentinex-window.so /usr/lib/sentinex/sentinex-sound.so /usr/lib/sentinex/sentinex-metrics.so \
            /usr/lib/sentinex/warning.wav /usr/lib/sentinex/sentinex.rtf \
            /usr/bin/sentinex /usr/bin/sentiview /usr/bin/alarmbox \
            /usr/lib/systemd/user/sentinex.service \
            /usr/share/man/man1/sentinex.1.gz /usr/share/man/man1/sentiview.1.gz /usr/share/man/man1/alarmbox.1.gz \
            /usr/share/applications/sentinex.desktop \
            /usr/share/icons/hicolor/48x48/apps/sentinex.png /usr/share/icons/hicolor/scalable/apps/sentinex.svg \
            /usr/share/doc/sentinex/copyright /usr/share/doc/sentinex/changelog.Debian.gz \
            /usr/share/doc/sentinex/examples/sentinex-rules.yml /usr/share/doc/sentinex/examples/sentinex-rules-test.yml \
            /usr/share/doc/sentinex/examples/alertmanager-inhibit.yml; do
    grep -qxF "$path" <<<"$files" || { echo "missing in the package: $path"; status=1; }
done
depends=$(sed -n 's/^Depends: //p' <<<"$control")
for dependency in fonts-liberation2 qt6-translations-l10n libcurl4 qt6-qpa-plugins libqt6widgets6 libqt6multimedia6 libc6; do
    grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || { echo "not in Depends: $dependency ($depends)"; status=1; }
done
# The metrics endpoint serves with its own server: prometheus-cpp's text format only, no exposer.
grep -qE "(^|, )libprometheus-cpp-core1.0( |,|$)" <<<"$depends" || { echo "not in Depends: libprometheus-cpp-core1.0 ($depends)"; status=1; }
for unwanted in libcivetweb1 libprometheus-cpp-pull1.0; do
    grep -qE "(^|, )$unwanted( |,|$)" <<<"$depends" && { echo "in Depends, unused: $unwanted ($depends)"; status=1; }
done
grep -q '^Package: sentinex$' <<<"$control" || { echo "package name"; status=1; }
# The description names the checks of the table of checks, filled in at build time.
description=$(dpkg-deb --field "$deb" Description)
grep -q '^monitor of servers in the network (ping, [A-Z]' <<<"$description" || { echo "description: $description"; status=1; }
grep -q '@' <<<"$description" && { echo "a name left unfilled in the description: $description"; status=1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q 'postinst' || { echo "no postinst"; status=1; }
command -v lintian >/dev/null || { echo "no lintian (scripts/install-deps.sh)"; [ $status = 0 ] && exit 77; exit $status; }
# lintian leaves files in TMPDIR: a folder of the test's own, removed at the end. As root it
# run as root it says so on standard error; the verdict is on standard output.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
verdict=$(TMPDIR=$scratch lintian --tag-display-limit 0 "$deb" 2>/dev/null)
lintian_status=$?
echo "lintian: ${verdict:-nothing to say}"
# lintian ends with 1 when it could not check the package at all (2: it found errors).
[ $lintian_status != 1 ] || { echo "lintian could not check the package"; status=1; }
if grep -q '^E: ' <<<"$verdict"; then
    echo "lintian reports errors:"; grep '^E: ' <<<"$verdict"; status=1
fi
exit $status
