#!/usr/bin/env bash
# Makes docs/window.png: the window with a demo game's preview, drawn offscreen.
# The picture shows neutral folders rather than this machine's own: the demo
# lies in /home/user/brisolt-demo/ and the output goes to /home/user/Brisolt/,
# on an empty /home mounted for this run only (a private mount namespace, so
# it needs root), which leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISOLT_BUILD_DIR:-build}
cmake --build "$build" --target ui_screenshot
unshare --mount --propagation private env BUILD="$build" bash -euo pipefail -c '
  mount -t tmpfs tmpfs /home
  mkdir -p /home/user/brisolt-demo
  cp -r demo/games.ini demo/input /home/user/brisolt-demo/
  HOME=/home/user XDG_CONFIG_HOME= XDG_CACHE_HOME= QT_QPA_PLATFORM=offscreen \
    "$BUILD/tests/ui/ui_screenshot" docs/window.png "" /home/user/brisolt-demo'
echo "docs/window.png written."
