#!/usr/bin/env bash
# Builds the Debian package, checks the runtime dependencies and the maintainer
# it declares, unpacks it into a temporary folder, checks its manual pages
# (rendered with every groff warning an error) and documentation folder and
# runs that copy: brisolt answers --version without a display, and brisolt-cli
# must find the demo catalogue in its own share/brisolt, list it and convert
# it. With --install it then installs the package with apt-get (through sudo
# only when not root).
# Builds in its own folder (build-package/, or $BRISOLT_PACKAGE_BUILD_DIR),
# configured for /usr: the build folder of the other scripts stays as it is.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
install=no
case "${1:-}" in
  "") ;;
  --install) install=yes ;;
  *) echo "usage: bash scripts/package-check.sh [--install]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
build=${BRISOLT_PACKAGE_BUILD_DIR:-build-package}
# A package installs below /usr; installing needs only the two programs built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DBRISOLT_BUILD_TESTS=OFF -DBRISOLT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target brisolt brisolt-cli brisolt_docs
rm -f "$build"/brisolt_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(realpath "$(ls "$build"/brisolt_*.deb)")
echo "Package: $deb"

fail() { echo "package check FAILED: $*" >&2; exit 1; }

dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends field"
version=$(dpkg-deb -f "$deb" Version)
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' <<<"$maintainer" || fail "maintainer is not a real address: $maintainer"
for library in libc6 libstdc++6 libmagickwand libqt6widgets6 librsvg2 liblz4 libxxhash libpng libpugixml libzip zlib1g; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done
# F1 opens the guide with xdg-open.
grep -qw xdg-utils <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends does not name xdg-utils"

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
grep -qx 'Icon=brisolt' "$root/share/applications/brisolt.desktop" || fail "the menu entry does not name the icon"

# Manual pages: compressed, with a title, a name line and the options of their program.
for program in brisolt brisolt-cli; do
  page="$root/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "missing manual page share/man/man1/$program.1.gz"
  gzip -t "$page" || fail "$program.1.gz is not a valid gzip file"
  text=$(zcat "$page")
  grep -q "^\.TH \"\?${program^^}" <<<"$text" || fail "$program.1 has no title line"
  grep -qF "$program \\- " <<<"$text" || fail "$program.1 has no NAME line"
  grep -q -- 'version' <<<"$text" || fail "$program.1 does not list --version"
  grep -q "$version" <<<"$text" || fail "$program.1 does not carry version $version"
  # Rendered as man shows it, every groff warning an error.
  warnings=$(groff -ww -man -Tutf8 <<<"$text" 2>&1 >/dev/null) || fail "$program.1 does not render"
  [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
done
# Every subcommand of brisolt-cli with its options and an example.
cli_page=$(zcat "$root/share/man/man1/brisolt-cli.1.gz")
for subcommand in list convert preview inspect check import cache help; do
  grep -q "^\.SS.*$subcommand" <<<"$cli_page" || fail "brisolt-cli.1 has no section for $subcommand"
done
grep -q '^\.SH EXAMPLES' <<<"$cli_page" || fail "brisolt-cli.1 has no examples"

# The documentation folder: the user guide, a machine-readable copyright file
# and the changelog, whose newest entry is this version.
doc="$root/share/doc/brisolt"
cmp -s "$doc/README.md" README.md || fail "share/doc/brisolt/README.md is not the project's README"
[ ! -e "$root/share/brisolt/README.md" ] || fail "the demo's notes are installed as share/brisolt/README.md"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "share/doc/brisolt/copyright is not in the machine-readable format"
grep -q '^Files: \*' "$doc/copyright" && grep -q '^License: ' "$doc/copyright" || fail "copyright has no Files/License paragraph"
[ -f "$doc/changelog.gz" ] || fail "missing share/doc/brisolt/changelog.gz"
zcat "$doc/changelog.gz" >"$tmp/changelog"
logged=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version) || fail "changelog.gz does not parse"
[ "$logged" = "$version" ] || fail "changelog.gz's newest entry is $logged, the package is $version"

# The window program answers --version without a display, as the package's version.
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$root/bin/brisolt" --version) ||
  fail "brisolt --version failed"
[ "$shown" = "brisolt $version" ] || fail "brisolt --version says \"$shown\", the package is $version"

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
# apt-get can install it from a root shell, with its dependencies resolved
# (simulated unless --install is given).
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ "$install" = no ]; then
  apt-get install --simulate -qq "$deb" >/dev/null || fail "apt-get cannot install $deb"
  echo "apt-get install $deb: possible (simulated)."
fi
if [ "$install" = yes ]; then
  $SUDO apt-get install -y -qq "$deb"
  echo "Installed: $(dpkg-query -W -f='${Package} ${Version}' brisolt)"
fi
echo "Package check passed: $games games converted by the unpacked copy."
