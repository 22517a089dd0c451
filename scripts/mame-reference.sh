#!/usr/bin/env bash
# Checks where Brisolt places views and screens against MAME itself: builds
# MAME-shaped sets of real Game & Watch drivers with marked pictures, imports
# them, and compares Brisolt's preview of every view with MAME's snapshot of
# the same view (see scripts/mame-reference.py). Installs MAME from the
# distribution when it is missing. MAME runs with -norc and scratch folders
# for its home, configuration and NVRAM, so no MAME settings of the user are
# read or written.
#
#   scripts/mame-reference.sh [--work DIR] [--only CASE]
#
# BRISOLT_BUILD_DIR names the build folder (default build/). Exit code 0 when
# every view is within 1.5 output pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISOLT_BUILD_DIR:-build}
cli="$build/src/cli/brisolt-cli"
if [ ! -x "$cli" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target brisolt-cli
fi
mame=$(command -v mame || true)
[ -n "$mame" ] || [ ! -x /usr/games/mame ] || mame=/usr/games/mame
if [ -z "$mame" ]; then
  echo "MAME is not installed: installing the distribution's package."
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y mame
  else
    sudo apt-get install -y mame
  fi
  mame=$(command -v mame || echo /usr/games/mame)
fi
exec python3 scripts/mame-reference.py --cli "$cli" --mame "$mame" "$@"
