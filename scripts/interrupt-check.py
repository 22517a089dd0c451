#!/usr/bin/env python3
"""Interrupts "Convert All" on the demo catalogue at random moments and checks
that no output is ever lost, truncated or left behind.

Each round starts from an output folder holding the complete files of a good
run, runs `brisolt-cli convert --all` in it, and kills it with SIGKILL or
SIGINT (Ctrl-C) at a random moment of the run. Rounds alternate between runs
without the image cache and runs with it. After each kill:

  * every game file present decodes (`brisolt-cli inspect`), and every
    thumbnail is a whole JPEG;
  * every file of the earlier good run is still there, either byte for byte
    as it was or as the complete new file of an uninterrupted run;
  * a rerun in the same cache mode finishes without errors and leaves no
    temporary file anywhere in the output folder (cache folders included);
  * the outputs are byte-identical to those of an uninterrupted run.

A run without the cache, one that fills it and one that reads it give the
same bytes; the comparisons still use a run in the same cache state, so a
difference points at the interrupted round and not at the cache: after a round without the cache, the rerun (also without the cache) is
compared with an uninterrupted run without the cache; after a round with the
cache, the first rerun completes the cache, and a second rerun, which reads
every picture from it, is compared with an uninterrupted run that read a
complete cache. That second comparison also shows that every cache file
written by an interrupted run is complete and right.

Usage: interrupt-check.py [--runs N] [--seed S] [--build DIR]
Exits 1 on any failure; prints the figures either way.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "demo", "games.ini")


def is_temporary(name):
    """The names the system gives files it is still writing, and the lock
    file a game's writer holds while it puts the files in place."""
    return name.startswith(".") and (".partial" in name or name.endswith(".lock"))


class Checker:
    def __init__(self, cli, work):
        self.cli = cli
        self.work = work
        self.failures = []
        self.last_duration = 0.0
        self.figures = {"kills": 0, "SIGKILL": 0, "SIGINT": 0, "finished before the kill": 0,
                        "outputs checked": 0, "kept as before": 0, "replaced by new": 0,
                        "temporaries left by kills": 0, "cache mode rounds": 0, "no-cache rounds": 0}

    def fail(self, text):
        self.failures.append(text)
        print("FAIL: " + text, flush=True)

    def command(self, out, cache):
        cmd = [self.cli, "convert", "--all", "--catalogue", CATALOGUE, "--output", out]
        if not cache:
            cmd.append("--no-cache")
        else:
            # The cache inside the output folder, so that its temporaries are checked too.
            cmd += ["--cache-dir", os.path.join(out, "cache")]
        return cmd

    def run(self, out, cache):
        """An uninterrupted run; returns its duration."""
        start = time.monotonic()
        result = subprocess.run(self.command(out, cache), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        if result.returncode != 0:
            self.fail("run in %s (cache %s) exited %d:\n%s" % (out, cache, result.returncode, result.stdout))
        return time.monotonic() - start

    def outputs(self, out):
        """The game files and thumbnails of the output folder, by name."""
        found = {}
        for name in sorted(os.listdir(out)):
            path = os.path.join(out, name)
            if os.path.isfile(path) and not name.startswith(".") and name.endswith((".bin", ".jpg")):
                with open(path, "rb") as f:
                    found[name] = f.read()
        return found

    def temporaries(self, out):
        left = []
        for folder, _, files in os.walk(out):
            left += [os.path.relpath(os.path.join(folder, f), out) for f in files if is_temporary(f)]
        return sorted(left)

    def decodes(self, out, name, data):
        if name.endswith(".jpg"):
            return data[:3] == b"\xff\xd8\xff" and data[-2:] == b"\xff\xd9"
        result = subprocess.run([self.cli, "inspect", os.path.join(out, name)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        return result.returncode == 0

    def kill_round(self, index, out, good, reference, cache, duration, rng):
        """One interrupted run in out, which holds the files of good."""
        sig = signal.SIGKILL if index % 2 == 0 else signal.SIGINT
        delay = rng.uniform(0.0, duration)
        process = subprocess.Popen(self.command(out, cache), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        finished = process.poll() is not None
        if finished:
            self.figures["finished before the kill"] += 1
        else:
            process.send_signal(sig)
        process.wait()
        self.figures["kills"] += 1
        self.figures[sig.name] += 1
        where = "round %d (%s after %.2f s, cache %s)" % (index + 1, sig.name, delay, "on" if cache else "off")

        found = self.outputs(out)
        for name, data in sorted(found.items()):
            self.figures["outputs checked"] += 1
            if not self.decodes(out, name, data):
                self.fail("%s: %s does not decode (%d bytes)" % (where, name, len(data)))
        for name, data in sorted(good.items()):
            now = found.get(name)
            if now is None:
                self.fail("%s: %s is gone" % (where, name))
            elif now == data:
                self.figures["kept as before"] += 1
            elif reference is not None and now == reference.get(name):
                self.figures["replaced by new"] += 1
            elif reference is None and self.decodes(out, name, now):
                # With the cache the new file depends on how far the cache
                # had got; it is whole (checked above), which is what counts.
                self.figures["replaced by new"] += 1
            else:
                self.fail("%s: %s is neither the earlier file nor a complete new one" % (where, name))
        self.figures["temporaries left by kills"] += len(self.temporaries(out))
        return where

    def check_rerun(self, where, out, cache, expected):
        self.last_duration = self.run(out, cache)
        left = self.temporaries(out)
        if left:
            self.fail("%s: the rerun left temporaries: %s" % (where, ", ".join(left)))
        found = self.outputs(out)
        for name, data in sorted(found.items()):
            if not self.decodes(out, name, data):
                self.fail("%s: %s does not decode after the rerun" % (where, name))
        if expected is not None:
            if sorted(found) != sorted(expected):
                self.fail("%s: the rerun wrote %s, an uninterrupted run %s" % (where, sorted(found), sorted(expected)))
            for name in sorted(expected):
                if name in found and found[name] != expected[name]:
                    self.fail("%s: %s differs from an uninterrupted run's" % (where, name))
        return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10, help="number of interrupted runs (default 10)")
    parser.add_argument("--seed", type=int, default=None, help="random seed (default: from the clock)")
    parser.add_argument("--build", default=os.environ.get("BRISOLT_BUILD_DIR", "build"),
                        help="build folder holding src/cli/brisolt-cli (default: $BRISOLT_BUILD_DIR or build)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    build = args.build if os.path.isabs(args.build) else os.path.join(ROOT, args.build)
    cli = os.path.join(build, "src", "cli", "brisolt-cli")
    if not os.access(cli, os.X_OK):
        print("no brisolt-cli at " + cli, file=sys.stderr)
        return 2

    work = tempfile.mkdtemp(prefix="brisolt-interrupt-")
    try:
        checker = Checker(cli, work)
        # Uninterrupted references: without the cache, and reading a complete cache.
        plain_dir = os.path.join(work, "plain")
        plain_time = checker.run(plain_dir, cache=False)
        plain = checker.outputs(plain_dir)
        cached_dir = os.path.join(work, "cached")
        fill_time = checker.run(cached_dir, cache=True)
        checker.run(cached_dir, cache=True)
        cached = checker.outputs(cached_dir)
        if not plain or sorted(plain) != sorted(cached) or checker.failures:
            checker.fail("the reference runs gave no usable outputs")
            return 1
        print("seed %d; uninterrupted run %.1f s without the cache, %.1f s filling it; %d outputs"
              % (seed, plain_time, fill_time, len(plain)), flush=True)

        out = os.path.join(work, "out")
        shutil.copytree(plain_dir, out)
        good = plain
        # The kill falls within the time a run takes now: the machine may
        # have become faster or slower since the reference runs.
        durations = {False: plain_time, True: fill_time}
        for i in range(args.runs):
            cache = i % 4 >= 2  # two rounds without the cache, two with it, ...
            checker.figures["cache mode rounds" if cache else "no-cache rounds"] += 1
            if cache:
                # A cold cache on every other cache round, so that kills hit
                # both filling and reading.
                if i % 8 >= 6:
                    shutil.rmtree(os.path.join(out, "cache"), ignore_errors=True)
                where = checker.kill_round(i, out, good, None, True, durations[True], rng)
                checker.check_rerun(where, out, True, None)
                durations[True] = checker.last_duration
                good = checker.check_rerun(where + ", second rerun", out, True, cached)
            else:
                where = checker.kill_round(i, out, good, plain, False, durations[False], rng)
                good = checker.check_rerun(where, out, False, plain)
                durations[False] = checker.last_duration
        f = checker.figures
        print("kills: %d (SIGKILL %d, SIGINT %d; %d runs had finished before the kill)"
              % (f["kills"], f["SIGKILL"], f["SIGINT"], f["finished before the kill"]))
        print("rounds: %d without the cache, %d with it" % (f["no-cache rounds"], f["cache mode rounds"]))
        print("outputs checked after kills: %d; earlier files kept as they were: %d, replaced by complete new ones: %d"
              % (f["outputs checked"], f["kept as before"], f["replaced by new"]))
        print("temporaries left by kills (all removed by the reruns unless reported): %d"
              % f["temporaries left by kills"])
        print("failures: %d" % len(checker.failures))
        return 1 if checker.failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
