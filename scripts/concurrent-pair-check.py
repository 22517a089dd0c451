#!/usr/bin/env python3
"""Converts one demo game from two processes at once into one output folder,
with different options, and checks that the game file and thumbnail left on
disk always come from the same conversion.

Two option sets give a game file and a thumbnail that differ in both files:
A (32K colours, JPEG quality 90) and B (256 colours, JPEG quality 40). Each
is converted once alone for its reference pair. Each round then starts one
`brisolt-cli convert` of A and one of B at nearly the same moment (the second
after a random delay of up to 40 ms), waits for both and compares the pair on
disk with the references:

  * both runs exit 0;
  * the game file and the thumbnail are A's pair or B's pair, never one of
    each (a "mismatched pair") and never anything else;
  * no lock file or temporary file is left in the output folder.

Both processes share a warm image cache, so each conversion is short and the
moments the two put their files in place often meet.

Usage: concurrent-pair-check.py [--rounds N] [--seed S] [--game DRIVER] [--build DIR]
Exits 1 on any failure; prints the figures either way.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "demo", "games.ini")
OPTION_SETS = {
    "A": ["--colors", "32K", "--jpeg-quality", "90"],
    "B": ["--colors", "256", "--jpeg-quality", "40"],
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--seed", type=int, default=17)
    parser.add_argument("--game", default="demo_juggler")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    cli = os.path.join(args.build, "src", "cli", "brisolt-cli")
    rng = random.Random(args.seed)

    with tempfile.TemporaryDirectory(prefix="brisolt-pair-") as work:
        cache = os.path.join(work, "cache")

        def command(name, out):
            return [cli, "convert", "--game", args.game, "--catalogue", CATALOGUE, "--output", out,
                    "--cache-dir", cache] + OPTION_SETS[name]

        def pair(out):
            files = []
            for ext in (".bin", ".jpg"):
                with open(os.path.join(out, args.game + ext), "rb") as f:
                    files.append(f.read())
            return tuple(files)

        failures = []
        reference = {}
        for name in OPTION_SETS:
            out = os.path.join(work, "reference-" + name)
            result = subprocess.run(command(name, out), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != 0:
                print("FAIL: reference %s exited %d:\n%s" % (name, result.returncode, result.stdout))
                return 1
            reference[name] = pair(out)
        if reference["A"][0] == reference["B"][0] or reference["A"][1] == reference["B"][1]:
            print("FAIL: the option sets do not give different game files and thumbnails")
            return 1

        out = os.path.join(work, "shared")
        figures = {"rounds": 0, "A's pair": 0, "B's pair": 0, "mismatched pairs": 0, "other": 0}
        start = time.monotonic()
        for index in range(args.rounds):
            first, second = ("A", "B") if index % 2 == 0 else ("B", "A")
            runs = [subprocess.Popen(command(first, out), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)]
            time.sleep(rng.uniform(0.0, 0.04))
            runs.append(subprocess.Popen(command(second, out), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         text=True))
            for name, run in zip((first, second), runs):
                text, _ = run.communicate()
                if run.returncode != 0:
                    failures.append("round %d: %s exited %d:\n%s" % (index + 1, name, run.returncode, text))
            figures["rounds"] += 1
            bin_bytes, jpg_bytes = pair(out)
            owner = {name: (bin_bytes == ref[0], jpg_bytes == ref[1]) for name, ref in reference.items()}
            if owner["A"] == (True, True):
                figures["A's pair"] += 1
            elif owner["B"] == (True, True):
                figures["B's pair"] += 1
            elif (owner["A"][0] and owner["B"][1]) or (owner["B"][0] and owner["A"][1]):
                figures["mismatched pairs"] += 1
                failures.append("round %d: the game file of one conversion beside the thumbnail of the other"
                                % (index + 1))
            else:
                figures["other"] += 1
                failures.append("round %d: files that neither conversion wrote" % (index + 1))
            left = sorted(f for f in os.listdir(out) if f.startswith("."))
            if left:
                failures.append("round %d: left in the output folder: %s" % (index + 1, ", ".join(left)))
        elapsed = time.monotonic() - start

    for text in failures:
        print("FAIL: " + text)
    for key, value in figures.items():
        print("%s: %d" % (key, value))
    print("time: %.1f s" % elapsed)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
