#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a while, two at a
# time, starting from the committed seed corpora in fuzz/corpus/. A crash or a broken
# invariant fails the run and prints the input that caused it.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
PULTARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$PULTARA_ROOT/scripts/common.sh"

seconds="${1:-60}"
shift || true
pultara_install_deps
pultara_install_deps clang libclang-rt-14-dev

build="$PULTARA_ROOT/build/fuzz"
echo "==> Build (libFuzzer, clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ cmake -S "$PULTARA_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPULTARA_FUZZ=ON -DPULTARA_BUILD_TESTS=OFF -DPULTARA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target pultara_fuzzers --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_link_datagrams fuzz_json_readers fuzz_exchange_import fuzz_preferences fuzz_web_buzzer_messages)
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

run_one() {
    local target="$1" work="$build/run/$1"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "$PULTARA_ROOT/fuzz/corpus/$target" >"$work/log.txt" 2>&1
}

echo "==> Fuzzing ${#targets[@]} targets for ${seconds} s each"
failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    pids=()
    for t in "${targets[@]:i:2}"; do
        run_one "$t" &
        pids+=("$!:$t")
    done
    for entry in "${pids[@]}"; do
        pid="${entry%%:*}" t="${entry#*:}"
        work="$build/run/$t"
        if wait "$pid"; then
            runs="$(grep -o 'number_of_executed_units: [0-9]*' "$work/log.txt" | grep -o '[0-9]*$' || echo '?')"
            cov="$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -1 | grep -o '[0-9]*$' || echo '?')"
            echo "$t: ok, $runs executions, coverage $cov"
        else
            failed=1
            echo "$t: FAILED" >&2
            grep -B2 -A40 -E '^==[0-9]+==ERROR|fuzz invariant broken|runtime error|deadly signal|timeout' "$work/log.txt" \
                | head -80 >&2 || tail -40 "$work/log.txt" >&2
            for crash in "$work"/artifacts/*; do
                [ -f "$crash" ] || continue
                echo "reproducer: $crash  (run: $build/fuzz/$t $crash)" >&2
                echo "bytes (base64): $(base64 -w0 "$crash" | head -c 4000)" >&2
            done
        fi
    done
done
exit "$failed"
