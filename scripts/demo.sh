#!/usr/bin/env bash
# Sets up the machine, builds the command-line tool, converts every game of the
# bundled demo catalogue into demo-output/ and decodes each game file written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BRISOLT_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target brisolt-cli
cli="$build/src/cli/brisolt-cli"
out=demo-output

"$cli" list --catalogue demo/games.ini
echo
status=0
"$cli" convert --all --catalogue demo/games.ini --input demo/input --output "$out" || status=$?

for bin in "$out"/*.bin; do
  [ -e "$bin" ] || continue
  echo "== $bin"
  "$cli" inspect "$bin" --render "${bin%.bin}-screen.png"
done
echo
echo "Game files, thumbnails and rendered screens are in $out/."
exit "$status"
