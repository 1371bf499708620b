#!/usr/bin/env bash
# Installs what is missing, builds Pultara (Release) and starts it. Arguments go to the program.
set -euo pipefail
PULTARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$PULTARA_ROOT/scripts/common.sh"

pultara_install_deps
pultara_build "$PULTARA_ROOT/build/release" Release -DPULTARA_BUILD_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Pultara braucht eine grafische Oberfläche, aber es ist kein Display vorhanden." >&2
    echo "Ohne Bildschirm startet es unter Xvfb:  xvfb-run -a ./run.sh $*" >&2
    exit 2
fi
exec "$PULTARA_ROOT/build/release/src/pultara" "$@"
