#!/usr/bin/env bash
# Installs what is missing, builds Pultara (Release) and starts it. Arguments go to the program;
# "./run.sh --package" builds the Debian package instead.
set -euo pipefail
PULTARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$PULTARA_ROOT/scripts/common.sh"

pultara_install_deps
pultara_build "$PULTARA_ROOT/build/release" Release -DPULTARA_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr

# ./run.sh --package: the Debian package build/release/pultara_<version>_amd64.deb instead of a start.
if [ "${1:-}" = "--package" ]; then
    rm -f "$PULTARA_ROOT"/build/release/pultara_*.deb
    (cd "$PULTARA_ROOT/build/release" && cpack -G DEB >/dev/null)
    ls "$PULTARA_ROOT"/build/release/pultara_*.deb
    exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Pultara braucht eine grafische Oberfläche, aber es ist kein Display vorhanden." >&2
    echo "Ohne Bildschirm startet es unter Xvfb:  xvfb-run -a ./run.sh $*" >&2
    exit 2
fi
# The demo also stands in for the vendor's servers and a buzzer's update server (loopback
# only), so the online library, the catalog generator, the update banner and the firmware
# update can all be tried without them.
demo=0
for arg in "$@"; do
    if [ "$arg" = "--demo" ]; then demo=1; fi
done
if [ "$demo" = 1 ] && [ "${PULTARA_DEMO_VENDOR_SIM:-on}" != "off" ]; then
    servers="$(mktemp)"
    "$PULTARA_ROOT/build/release/tools/pultara-vendor-sim" --quiet --download-delay 800 --generate-delay 1500 \
        --ota-delay 2000 >"$servers" &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null; rm -f "$servers"' EXIT
    trap 'exit 130' INT TERM
    for _ in $(seq 1 100); do
        [ "$(wc -l <"$servers")" -ge 4 ] && break
        sleep 0.1
    done
    if [ "$(wc -l <"$servers")" -lt 4 ]; then
        echo "Der Ersatz-Server für Bibliothek, KI-Assistent und Firmware-Update ist nicht gestartet." >&2
        exit 1
    fi
    while IFS= read -r line; do export "${line?}"; done <"$servers"
    "$PULTARA_ROOT/build/release/src/pultara" "$@"
    exit $?
fi
exec "$PULTARA_ROOT/build/release/src/pultara" "$@"
