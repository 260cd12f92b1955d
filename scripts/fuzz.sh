#!/usr/bin/env bash
# The fuzz smoke: builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs them side by side, each for FUZZ_SECONDS
# (default 20) on a copy of its seed corpus in tests/fuzz/corpus. A crash fails the run and
# prints the reproducer's path; run the target on that file to see it again:
#     build-fuzz/bin/fuzz_regfile build-fuzz/run/regfile/crash-...
# Without clang (scripts/install-deps.sh installs it) the smoke is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed; the fuzz smoke is skipped"
    exit 0
fi
seconds=${FUZZ_SECONDS:-20}
targets=(jetsql regfile windows1250 identity reportfile)

mkdir -p build-fuzz
if ! { cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINDORA_FUZZ=ON -DVINDORA_TESTS=OFF -DVINDORA_BENCH=OFF &&
    cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"; } >build-fuzz/build.log 2>&1; then
    grep -E 'error|Error' build-fuzz/build.log | head -20
    echo "fuzz: building the targets FAILED (build-fuzz/build.log)" >&2
    exit 1
fi

for t in "${targets[@]}"; do
    work=build-fuzz/run/$t
    rm -rf "$work"
    mkdir -p "$work/corpus"
    cp tests/fuzz/corpus/"$t"/* "$work/corpus/"
    (
        set +e
        build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1
        echo $? >"$work/status"
    ) &
done
wait

failed=0
for t in "${targets[@]}"; do
    work=build-fuzz/run/$t
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    found=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    if [ "$(cat "$work/status")" != 0 ] || [ -n "$found" ]; then
        failed=1
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$work/log" | head -5 || true
        for f in $found; do echo "fuzz_$t: FAILED, reproducer: $f"; done
        [ -n "$found" ] || { tail -20 "$work/log"; echo "fuzz_$t: FAILED (log $work/log)"; }
    else
        echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s, nothing found"
    fi
done
exit $failed
