#!/usr/bin/env python3
"""Races conversions against a process that swaps input files for links.

While brisolt-cli converts the demo game demo_juggler again and again (with
--ignore-crc, so that a file read from elsewhere would be taken, and without
the image cache), another process swaps one of the game's input files (the
program ROM, the melody ROM, the segment colours picture or the segment SVG) for a
symbolic link to a valid file of the same kind outside the input folder, and
back, until it has made the given number of swaps (1000 by default).

Every conversion must either fail or write exactly the game file and
thumbnail of an undisturbed conversion: any other output means bytes from
outside the input folder reached it. Before the race, each outside file is converted once
from inside the input folder, to show that reading it would change the game
file.

Usage: python3 scripts/link-race-check.py [--cli build/src/cli/brisolt-cli] [--swaps 1000]
Exit code 0 when no outside file was read, 1 otherwise.
"""

import argparse
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = "demo_juggler"
# The swapped inputs (relative to the input folder) and the outside files,
# each valid for its role, that the links lead to.
SWAPPED = {
    "program ROM": ("demo_juggler/juggler.bin", None),
    "melody ROM": ("demo_juggler/juggler_melody.bin", None),
    "colours picture": ("demo_juggler/juggler_colours.png", "demo_fishing/artwork/Fishing_Background.png"),
    "segment SVG": ("demo_juggler/juggler.svg", "demo_fishing/fishing.svg"),
}


def convert(cli, catalogue, input_folder, output):
    shutil.rmtree(output, ignore_errors=True)
    run = subprocess.run(
        [cli, "convert", "--catalogue", catalogue, "--input", input_folder, "--game", GAME,
         "--output", output, "--ignore-crc", "--no-cache", "--quiet"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    files = [os.path.join(output, GAME + ext) for ext in (".bin", ".jpg")]
    data = None
    if run.returncode == 0 and all(os.path.exists(f) for f in files):
        data = b"".join(open(f, "rb").read() for f in files)
    return data, run.stdout + run.stderr


def swapper(input_folder, outside, swaps, hold, done_swaps, stop, seed):
    rng = random.Random(seed)
    names = list(SWAPPED)
    for i in range(swaps):
        if stop.is_set():
            break
        role = names[i % len(names)]
        path = os.path.join(input_folder, SWAPPED[role][0])
        kept = path + ".kept"
        link = path + ".link"
        os.link(path, kept)  # the real file, to put back
        os.symlink(outside[role], link)
        os.rename(link, path)  # the file is now a link to the outside file
        done_swaps.value = i + 1
        time.sleep(rng.uniform(0, hold))
        os.rename(kept, path)  # and the file again
        time.sleep(rng.uniform(0, hold))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build/src/cli/brisolt-cli"))
    parser.add_argument("--swaps", type=int, default=1000)
    parser.add_argument("--per-conversion", type=float, default=10,
                        help="swaps during one conversion, on average (default 10)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="brisolt-link-race-")
    try:
        catalogue = os.path.join(work, "games.ini")
        shutil.copy(os.path.join(ROOT, "demo/games.ini"), catalogue)
        input_folder = os.path.join(work, "input")
        shutil.copytree(os.path.join(ROOT, "demo/input"), input_folder)
        outside_folder = os.path.join(work, "outside")
        os.mkdir(outside_folder)
        outside = {}
        rng = random.Random(args.seed)
        for role, (name, source) in SWAPPED.items():
            target = os.path.join(outside_folder, role.replace(" ", "-") + os.path.splitext(name)[1])
            if source:
                shutil.copy(os.path.join(ROOT, "demo/input", source), target)
            else:  # a ROM of the same size with other bytes
                size = os.path.getsize(os.path.join(input_folder, name))
                open(target, "wb").write(bytes(rng.randrange(256) for _ in range(size)))
            outside[role] = target

        started = time.monotonic()
        good, log = convert(args.cli, catalogue, input_folder, os.path.join(work, "out-good"))
        # A swap (the link, then the file again) lasts `hold` on average, so
        # that about per_conversion swaps fall into each conversion.
        hold = (time.monotonic() - started) / args.per_conversion
        if good is None:
            sys.exit("The undisturbed conversion failed:\n" + log)
        # Each outside file, read from inside the input folder, changes the game file.
        for role, (name, _) in SWAPPED.items():
            probe = os.path.join(work, "probe")
            shutil.rmtree(probe, ignore_errors=True)
            shutil.copytree(input_folder, probe)
            shutil.copy(outside[role], os.path.join(probe, name))
            attacked, log = convert(args.cli, catalogue, probe, os.path.join(work, "out-probe"))
            if attacked is None or attacked == good:
                sys.exit(f"Reading the outside {role} would not show in the game file:\n{log}")
            shutil.rmtree(probe)

        done_swaps = multiprocessing.Value("i", 0)
        stop = multiprocessing.Event()
        race = multiprocessing.Process(target=swapper,
                                       args=(input_folder, outside, args.swaps, hold, done_swaps, stop, args.seed))
        started = time.monotonic()
        race.start()
        runs = ok = failed = outside_read = 0
        reasons = {}
        while race.is_alive():
            data, log = convert(args.cli, catalogue, input_folder, os.path.join(work, "out-race"))
            runs += 1
            if data is None:
                failed += 1
                for line in log.splitlines():
                    if "ERROR" in line:
                        reason = line.split("ERROR => ", 1)[-1].split("  ")[0]
                        reasons[reason] = reasons.get(reason, 0) + 1
                        break
            elif data == good:
                ok += 1
            else:
                outside_read += 1
        race.join()
        seconds = time.monotonic() - started

        print(f"swaps: {done_swaps.value}, conversions: {runs} in {seconds:.0f} s")
        print(f"  identical to the undisturbed game file: {ok}")
        print(f"  failed: {failed}")
        for reason, count in sorted(reasons.items(), key=lambda r: -r[1]):
            print(f"    {count:5d}  {reason}")
        print(f"  game files with bytes from outside the input folder: {outside_read}")
        return 1 if outside_read else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
