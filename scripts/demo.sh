#!/usr/bin/env bash
# Sets up the machine, builds the command-line tool and converts every game of
# the bundled demo catalogue into demo-output/, then decodes each game file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BRISOLT_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target brisolt-cli
cli="$build/src/cli/brisolt-cli"
"$cli" list --catalogue demo/games.ini
