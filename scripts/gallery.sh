#!/usr/bin/env bash
# Makes the README's gallery: for each rendering option, the preview of a demo
# game without and with it, written by brisolt-cli preview into docs/gallery/.
# Run it again after a change to the rendering to bring the pictures up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BRISOLT_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target brisolt-cli
cli="$build/src/cli/brisolt-cli"
gallery=docs/gallery
mkdir -p "$gallery"

# name  game  option...
shots=(
  "default          demo_fishing"
  "with-unit        demo_fishing    --with-unit"
  "remove-borders   demo_fishing    --remove-borders"
  "fullscreen       demo_lighthouse --fullscreen"
  "portrait         demo_lighthouse"
  "kitchen          demo_kitchen"
  "remove-gradient  demo_kitchen    --remove-gradient"
  "noise-smoothed   demo_kitchen    --despeckle"
  "colors-256       demo_kitchen    --colors 256"
  "juggler          demo_juggler"
  "segments-1-bit   demo_juggler    --segments 1-bit"
  "screen-0         demo_twinbridge --screen 0"
  "screen-1         demo_twinbridge --screen 1"
)
for shot in "${shots[@]}"; do
  read -r name game options <<<"$shot"
  # shellcheck disable=SC2086 # the options are separate words
  "$cli" preview --game "$game" --catalogue demo/games.ini --input demo/input \
    --no-cache --out "$gallery/$name.png" $options >/dev/null
  echo "$gallery/$name.png: $game ${options:-(defaults)}"
done
