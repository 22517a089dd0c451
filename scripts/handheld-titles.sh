#!/bin/sh
# Regenerates data/handheld-titles.tsv, the built-in table of Game & Watch
# titles, from the MAME installed on this machine: every gnw_ driver of MAME's
# handheld driver file (handheld/hh_sm510.cpp), its description without the
# series name in front ("Game & Watch: ", "Micro Vs. System: "). The table
# states the MAME version it came from.
#
# MAME runs with -norc and a scratch home folder, so the user's own MAME
# settings are neither read nor written.
#
#   scripts/handheld-titles.sh [MAME-PROGRAM]   (default: mame on the PATH, else /usr/games/mame)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mame=${1:-$(command -v mame || echo /usr/games/mame)}
[ -x "$mame" ] || { echo "MAME is not installed (apt-get install mame), or give its path." >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
HOME=$scratch "$mame" -norc -listxml >"$scratch/list.xml"
python3 - "$scratch/list.xml" "$root/data/handheld-titles.tsv" <<'PY'
import re, sys, xml.etree.ElementTree as ET
listxml, out = sys.argv[1], sys.argv[2]
build, rows = "", []
for event, el in ET.iterparse(listxml, events=("start", "end")):
    if event == "start" and el.tag == "mame":
        build = el.get("build", "").split(" ")[0]
    if event != "end" or el.tag != "machine":
        continue
    name = el.get("name", "")
    if el.get("sourcefile") == "handheld/hh_sm510.cpp" and name.startswith("gnw_"):
        title = el.findtext("description", "").strip()
        title = re.sub(r"^(Game & Watch|Micro Vs\. System): ", "", title)
        rows.append((name, title))
    el.clear()
if not build or not rows:
    sys.exit("MAME's -listxml gave no Game & Watch driver")
with open(out, "w", encoding="utf-8", newline="\n") as f:
    f.write("# Titles of LCD handheld drivers, by MAME driver name: the display name an\n"
            "# import gives a game when no DAT file names it. One driver a line:\n"
            "# driver name, a tab, the title. Made by scripts/handheld-titles.sh from\n"
            "# MAME's -listxml: the gnw_ drivers of handheld/hh_sm510.cpp.\n")
    f.write("# source: MAME %s\n" % build)
    for name, title in sorted(rows):
        f.write("%s\t%s\n" % (name, title))
print("%d titles from MAME %s" % (len(rows), build))
PY
