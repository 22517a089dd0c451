#!/usr/bin/env bash
# Installs the Debian packages Brisolt needs: by default what a user needs to
# build, package and run it; with --tests also what the tests, benchmarks and
# the sanitizer and fuzz builds need. Installs only what is missing; uses sudo
# when not root; never asks questions.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libmagickwand-6.q16hdri-dev
  librsvg2-dev
  liblz4-dev
  libxxhash-dev
  zlib1g-dev
  libpng-dev
  libpugixml-dev
  libzip-dev
  libsimpleini-dev
  qt6-base-dev
  libcli11-dev
  file dpkg-dev desktop-file-utils help2man groff-base
)
test_packages=(
  libgtest-dev libgmock-dev
  libbenchmark-dev
  python3
  clang libclang-rt-14-dev
)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
