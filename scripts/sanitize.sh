#!/usr/bin/env bash
# Builds the tests with a sanitizer in its own build folder and runs them.
# Exits non-zero when a build fails or a sanitizer reports anything.
#
#   scripts/sanitize.sh thread    ThreadSanitizer: the tests that convert games
#                                 on several threads (runs, conversions, the
#                                 command line's "convert --all"), build-tsan
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer
#                                 (leaks included): every unit-test binary the
#                                 build defines (as CTest lists them), build-asan
#
# BRISOLT_SANITIZE_BUILD_DIR names another build folder. The window program and
# the benchmarks are left out; the window's tests need Qt built the same way.
# What the runs let pass is listed, with the reasons, in scripts/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
here=$(pwd)
# Each run is a list of "test binary:gtest filter"; the binaries run directly
# (one process each), which is much faster than one process per test.
case "$kind" in
  thread)
    flags="-fsanitize=thread"
    build=${BRISOLT_SANITIZE_BUILD_DIR:-build-tsan}
    targets=(test_runs test_conversion test_catalogue test_gamefile test_cli brisolt-cli)
    runs=(
      "tests/runs/test_runs:*"
      "tests/conversion/test_conversion:ConvertAllTest.*:CancelTest.*:OneWriterTest.*"
      "tests/catalogue/test_catalogue:*SeveralThreads*"
      "tests/gamefile/test_gamefile:*SeveralThreads*"
      "tests/cli/test_cli:CliConvert.*"
    )
    ;;
  address)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    build=${BRISOLT_SANITIZE_BUILD_DIR:-build-asan}
    # Every unit-test binary the build defines: the list comes from CTest
    # after the build (below), so a new suite is covered without naming it.
    runs=()
    targets=(all)
    ;;
  *)
    echo "usage: $0 thread|address" >&2
    exit 2
    ;;
esac
bash scripts/setup.sh --tests
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DBRISOLT_BUILD_UI=OFF -DBRISOLT_BUILD_TESTS=ON -DBRISOLT_BUILD_BENCHMARKS=OFF -DBRISOLT_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

supp="$here/scripts/sanitizers"
# Every report fails the test that caused it: the sanitizer ends the process
# with exit code 66 (children started by the command-line tests included).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$supp/tsan.supp"
export ASAN_OPTIONS="halt_on_error=1 exitcode=66 detect_leaks=1 detect_stack_use_after_return=0 strict_string_checks=1"
export LSAN_OPTIONS="exitcode=66 suppressions=$supp/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1 exitcode=66 print_stacktrace=1"
cd "$build"
if [ "$kind" = address ]; then
  # The test binaries as CTest knows them (each test's command starts with
  # its binary), relative to the build folder, one run each. Tests whose
  # command is a program from outside the build (a shell running a check
  # script) are not built with the sanitizer and are left out.
  mapfile -t binaries < <(ctest --show-only=json-v1 | python3 -c '
import json, os, sys
build = os.path.realpath(".")
seen = []
for test in json.load(sys.stdin)["tests"]:
    program = os.path.realpath(test["command"][0])
    if os.path.commonpath([program, build]) != build:
        continue
    binary = os.path.relpath(program)
    if binary not in seen:
        seen.append(binary)
print("\n".join(seen))')
  if [ ${#binaries[@]} -eq 0 ]; then
    echo "CTest lists no test binaries in $build" >&2
    exit 1
  fi
  for b in "${binaries[@]}"; do runs+=("$b:*"); done
fi
failed=0
for r in "${runs[@]}"; do
  binary=${r%%:*}
  filter=${r#*:}
  echo "== $kind: $binary ($filter)"
  if ! "./$binary" --gtest_filter="$filter" --gtest_brief=1; then
    echo "FAILED under the $kind sanitizer: $binary" >&2
    failed=1
  fi
done
exit $failed
