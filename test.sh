#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exit code = the tests' verdict.
# Under CI (CI=true) warnings are errors and the suite runs a second time under
# AddressSanitizer + UndefinedBehaviorSanitizer, then every fuzz target runs for 60 s and the
# Debian package is built, checked with lintian and appstreamcli, installed and started.
set -euo pipefail
PULTARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$PULTARA_ROOT/scripts/common.sh"

pultara_install_deps
# The phone buzzer page is tested in a real browser.
pultara_install_deps chromium
export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

echo "==> Build (Debug, warnings as errors: $werror)"
pultara_build "$PULTARA_ROOT/build/test" Debug -DPULTARA_WERROR="$werror"
echo "==> Tests"
(cd "$PULTARA_ROOT/build/test" && ctest --output-on-failure -j "$JOBS")

if [ "${CI:-}" = "true" ] || [ "${PULTARA_SANITIZE:-}" = "1" ]; then
    echo "==> Build (AddressSanitizer + UndefinedBehaviorSanitizer)"
    pultara_build "$PULTARA_ROOT/build/asan" Debug -DPULTARA_WERROR="$werror" -DPULTARA_SANITIZE=ON \
        -DPULTARA_BUILD_BENCH=OFF
    echo "==> Tests under sanitizers"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    (cd "$PULTARA_ROOT/build/asan" && ctest --output-on-failure -j "$JOBS")
fi

if [ "${CI:-}" = "true" ] || [ "${PULTARA_FUZZ:-}" = "1" ]; then
    echo "==> Fuzzing (60 s per target)"
    "$PULTARA_ROOT/scripts/fuzz.sh" "${PULTARA_FUZZ_SECONDS:-60}"
fi

if [ "${CI:-}" = "true" ] || [ "${PULTARA_PACKAGE:-}" = "1" ]; then
    echo "==> Debian package: build, check, install, start"
    "$PULTARA_ROOT/scripts/check_package.sh"
fi
