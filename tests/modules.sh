#!/usr/bin/env bash
# The monitor's modules beside the program: each loads on its own (every library it needs is
# named, every symbol found) and shows its entry and nothing else, so that its own copies of
# the monitor's code never stand in for the program's.
#   modules.sh <folder of the programs>
set -uo pipefail
bin="$1"
fail=0
while read -r module entry; do
    path="$bin/$module"
    # A build with the sanitizers: their run-time must come first, as in the program.
    sanitizers=$(ldd "$path" | awk '/libasan|libubsan/ { printf "%s:", $3 }')
    if ! LD_PRELOAD="$sanitizers" python3 - "$path" "$entry" <<'PY'
import ctypes, os, sys
library = ctypes.CDLL(sys.argv[1], mode=os.RTLD_NOW | os.RTLD_LOCAL)
getattr(library, sys.argv[2])
PY
    then
        echo "FAIL: $module does not load with its entry $entry"
        fail=1
        continue
    fi
    shown=$(readelf --dyn-syms -W "$path" | awk 'NR > 3 && $7 != "UND" && $5 != "LOCAL" { print $8 }' | sort -u | tr '\n' ' ')
    if [ "$shown" != "$entry " ]; then
        echo "FAIL: $module shows $shown instead of $entry alone"
        fail=1
    fi
done <<'LIST'
sentinex-window.so sentinexRunWindow
sentinex-sound.so sentinexWarningSound
sentinex-metrics.so sentinexMetricsEndpoint
LIST
[ "$fail" -eq 0 ] && echo "the three modules load and show their entries alone"
exit "$fail"
