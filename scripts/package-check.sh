#!/usr/bin/env bash
# Builds the Debian package, checks the runtime dependencies it declares,
# unpacks it into a temporary folder and runs that copy: brisolt-cli must find
# the demo catalogue in its own share/brisolt, list it and convert it.
# Reuses the build folder of scripts/test.sh. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BRISOLT_BUILD_DIR:-build}
# A package installs below /usr; installing needs only the two programs built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target brisolt brisolt-cli
rm -f "$build"/brisolt_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/brisolt_*.deb)
echo "Package: $deb"

fail() { echo "package check FAILED: $*" >&2; exit 1; }

dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends field"
for library in libc6 libstdc++6 libmagickwand libqt6widgets6 librsvg2 liblz4 libxxhash libpng libpugixml libzip zlib1g; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp/root"
root="$tmp/root/usr"
for file in bin/brisolt bin/brisolt-cli share/brisolt/games.ini share/applications/brisolt.desktop \
            share/icons/hicolor/scalable/apps/brisolt.svg; do
  [ -f "$root/$file" ] || fail "missing $file"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/brisolt.desktop"
fi

# The unpacked copy, run from elsewhere, with no catalogue named: it must use its own.
cli="$root/bin/brisolt-cli"
cd "$tmp"
"$cli" --version
"$cli" list | tee list.txt
games=$(($(wc -l <list.txt) - 1))
[ "$games" -ge 1 ] || fail "list shows no game"
"$cli" convert --all --output "$tmp/out" >convert.txt || { cat convert.txt; fail "convert failed"; }
tail -n 1 convert.txt | grep -qx FINISHED || fail "convert did not finish"
bins=$(ls "$tmp"/out/*.bin | wc -l)
jpgs=$(ls "$tmp"/out/*.jpg | wc -l)
[ "$bins" -eq "$games" ] && [ "$jpgs" -eq "$games" ] || fail "$bins game files and $jpgs thumbnails for $games games"
for bin in "$tmp"/out/*.bin; do "$cli" inspect "$bin" >/dev/null || fail "inspect $bin"; done
echo "Package check passed: $games games converted by the unpacked copy."
