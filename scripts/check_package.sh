#!/usr/bin/env bash
# Builds the Debian package (./run.sh --package), checks it (lintian: no errors; AppStream
# metainfo valid), installs it with apt-get like a user would and starts the installed program.
set -euo pipefail
PULTARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$PULTARA_ROOT/scripts/common.sh"

pultara_install_deps lintian appstream
"$PULTARA_ROOT/run.sh" --package
deb="$(ls "$PULTARA_ROOT"/build/release/pultara_*_amd64.deb)"

echo "==> lintian $(basename "$deb")"
if ! report="$(lintian --fail-on error "$deb" 2>&1)"; then
    echo "$report" >&2
    echo "lintian found errors" >&2
    exit 1
fi
echo "$report" | grep -v 'running with root privileges' || true
echo "==> appstreamcli validate"
appstreamcli validate --no-net "$PULTARA_ROOT/build/release/packaging/de.pultara.Pultara.metainfo.xml"

echo "==> apt-get install $(basename "$deb")"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --reinstall "$deb" >/dev/null
version="$(/usr/bin/pultara --version)"
echo "installed: $version"
expected="$(sed -n 's/^project(Pultara VERSION \([0-9.]*\).*/\1/p' "$PULTARA_ROOT/CMakeLists.txt")"
[ "$version" = "Pultara $expected" ] || { echo "expected Pultara $expected" >&2; exit 1; }
/usr/bin/pultara-buzzer-sim --help >/dev/null
/usr/bin/pultara-vendor-sim --help >/dev/null
# The installed program opens its window (offscreen) and saves it.
shot="$(mktemp --suffix=.png)"
QT_QPA_PLATFORM=offscreen PULTARA_CONFIG_DIR="$(mktemp -d)" PULTARA_WEB_SERVER=http://127.0.0.1:9 \
    PULTARA_CATALOG_SERVER=http://127.0.0.1:9 PULTARA_API_SERVER=http://127.0.0.1:9 \
    /usr/bin/pultara --screenshot "$shot" >/dev/null 2>&1
[ -s "$shot" ] || { echo "the installed program did not show its window" >&2; exit 1; }
rm -f "$shot"
echo "package ok"
