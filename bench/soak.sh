#!/usr/bin/env bash
# The soak's long form: tunewell-cli against a misbehaving demo site, killed
# and interrupted at random, for SECONDS (default 900) with SONGS songs
# (default 10), then every song checked (tests/cli/tst_Soak.cpp). Prints the
# figures: runs, kills, interrupts, the site's faults, saved and failed songs.
# Then two windows over one data folder for a third of SECONDS
# (TW_SOAK_WINDOW_SECONDS), with their own figures.
#   bench/soak.sh [SECONDS] [SONGS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TEST="$BUILD_DIR/tests/bin/tst_Soak"
[ -x "$TEST" ] || { echo "build $TEST first (TARGETS=tst_Soak bash scripts/build)" >&2; exit 1; }
export TW_BIN_DIR="$PWD/$BUILD_DIR/bin" TW_SOURCE_DIR="$PWD" QT_QPA_PLATFORM=offscreen
export TW_SOAK_SECONDS=${1:-900} TW_SOAK_SONGS=${2:-10}
export TW_SOAK_WINDOW_SECONDS=${TW_SOAK_WINDOW_SECONDS:-$((TW_SOAK_SECONDS / 3))}
[ -n "${3:-}" ] && export TW_SOAK_SEED=$3
# Qt Test stops a test function after five minutes unless told otherwise.
export QTEST_FUNCTION_TIMEOUT=$(((TW_SOAK_SECONDS + TW_SOAK_WINDOW_SECONDS + 900) * 1000))
status=0
"$TEST" -maxwarnings 0 >"${TMPDIR:-/tmp}/soak.$$.log" 2>&1 || status=$?
grep -E '^(FAIL|Totals)|soak:|Loc:' "${TMPDIR:-/tmp}/soak.$$.log" || true
rm -f "${TMPDIR:-/tmp}/soak.$$.log"
exit $status
