#!/usr/bin/env bash
# Builds every libFuzzer target with clang in its own build folder and runs
# each for the given number of seconds (default 60) on a seed corpus made from
# the demo. Exits non-zero when a target fails to build or finds a crash, a
# leak or a timeout; the reproducer is left in the target's artifact folder.
#
#   scripts/fuzz.sh [seconds]
#
# BRISOLT_FUZZ_BUILD_DIR (default build-fuzz) names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/setup.sh --tests
build=${BRISOLT_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DBRISOLT_BUILD_FUZZERS=ON -DBRISOLT_BUILD_UI=OFF -DBRISOLT_BUILD_TESTS=OFF -DBRISOLT_BUILD_BENCHMARKS=OFF >/dev/null

# Every target the fuzz folder defines (one line each in fuzz/CMakeLists.txt).
mapfile -t targets < <(sed -n 's/^brisolt_add_fuzzer(\([A-Za-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
cmake --build "$build" -j"$(nproc)" --target fuzz_make_seeds $(printf 'fuzz_%s ' "${targets[@]}")

# Seed corpora: committed seeds, plus what the demo gives each target (the
# game-file and PNG seeds are made from demo files by fuzz_make_seeds; the
# demo's own pictures are too large to fuzz quickly).
corpus="$build/fuzz-corpus"
rm -rf "$corpus"
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  if [ -d "fuzz/seeds/$t" ]; then cp fuzz/seeds/"$t"/* "$corpus/$t/"; fi
done
"$build/fuzz/fuzz_make_seeds" demo "$corpus/gamefile" "$corpus/png"
find demo/input -name '*.svg' -exec cp {} "$corpus/svg/" \;
cp demo/games.ini "$corpus/catalogue/"
# The MAME-shaped demo sets: their archives for the zip reader, the layouts
# inside them for the layout reader.
for set in demo/mame/roms/*.zip demo/mame/artwork/*.zip; do
  cp "$set" "$corpus/zip/$(basename "$(dirname "$set")")-$(basename "$set")"
done
python3 - "$corpus/layout" demo/mame/artwork/*.zip <<'PY'
import sys, zipfile, os
out = sys.argv[1]
for path in sys.argv[2:]:
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.lower().endswith(".lay"):
                with open(os.path.join(out, os.path.basename(path) + "-" + os.path.basename(name)), "wb") as f:
                    f.write(z.read(name))
PY

status=0
for t in "${targets[@]}"; do
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$artifacts" "$corpus/$t"
  log="$build/fuzz-$t.log"
  echo "== fuzz_$t: ${seconds} s"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus/$t" >"$log" 2>&1; then
    grep -E 'cov:' "$log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  else
    status=1
    echo "fuzz_$t FAILED; see $log and $artifacts" >&2
    tail -n 40 "$log" >&2
  fi
done
exit "$status"
