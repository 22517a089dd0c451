#!/usr/bin/env bash
# Compares the outputs of two builds of brisolt-cli byte for byte: every game
# file and thumbnail of the demo catalogue (every screen), under each option
# set below, with the image cache off, being filled and warm. Prints one line
# per option set and the files that differ; exits 1 when any differ.
#
#   scripts/output-identity.sh OLD-CLI NEW-CLI [CATALOGUE]
#
# Build the old one from an earlier commit in a worktree of its own, e.g.
#   git worktree add --detach ../old <commit> && cmake -S ../old -B ../old/build && \
#   cmake --build ../old/build --target brisolt-cli
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=${1:?usage: $0 OLD-CLI NEW-CLI [CATALOGUE]}
new=${2:?usage: $0 OLD-CLI NEW-CLI [CATALOGUE]}
catalogue=${3:-$root/demo/games.ini}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

variants=(
  "default|"
  "unit|--with-unit"
  "colours-256|--colors 256"
  "fullscreen-no-borders|--fullscreen --remove-borders"
  "despeckle|--despeckle"
  "remove-gradient|--remove-gradient"
  "segments-2-bit|--segments 2-bit"
  "segments-1-bit|--segments 1-bit"
  "jpeg-50|--jpeg-quality 50"
  "lanczos-filter|--resize-filter Lanczos"
)

compared=0
different=0
for variant in "${variants[@]}"; do
  name=${variant%%|*}
  read -r -a flags <<<"${variant#*|}"
  for cli in old new; do
    binary=$old
    [ "$cli" = new ] && binary=$new
    for screen in 0 1; do
      for pass in off cold warm; do
        out="$work/$cli/$name/$screen/$pass"
        mkdir -p "$out"
        cache=(--cache-dir "$work/$cli/$name/$screen/cache")
        [ "$pass" = off ] && cache=(--no-cache)
        # Screen 1 exists for two-screen games only; the others fail it, alike in both builds.
        "$binary" convert --all --catalogue "$catalogue" --output "$out" --screen "$screen" "${cache[@]}" \
          "${flags[@]}" -q >/dev/null 2>&1 || true
      done
    done
  done
  files=0
  diffs=()
  for f in $(cd "$work/old/$name" && find . -type f \( -name '*.bin' -o -name '*.jpg' \) | sort); do
    files=$((files + 1))
    cmp -s "$work/old/$name/$f" "$work/new/$name/$f" || diffs+=("$f")
  done
  for f in $(cd "$work/new/$name" && find . -type f \( -name '*.bin' -o -name '*.jpg' \) | sort); do
    [ -e "$work/old/$name/$f" ] || diffs+=("$f (only in the new build's outputs)")
  done
  compared=$((compared + files))
  different=$((different + ${#diffs[@]}))
  printf '%-24s %4d files, %d differ\n' "$name" "$files" "${#diffs[@]}"
  for d in "${diffs[@]}"; do echo "    $d"; done
done
echo "$compared files compared, $different differ"
[ "$different" -eq 0 ]
