#!/usr/bin/env python3
"""Whole-process speed figures of brisolt-cli: the README's speed table.

Each measure is a pair of commands, run side by side: the two alternate
(A B, B A, A B, ...) so that a machine that gets busier or quieter during the
measure weighs on both. Every run is a fresh process with its own output
folder; the figure is the median of the per-pair ratios, with their spread
(lowest and highest) and the median times of both sides.

  python3 scripts/speed-figures.py [--cli build/src/cli/brisolt-cli]
      [--first-release CLI] [--runs N] [--game-runs N] [--skip-first-release]

The first release's CLI is built from commit 1bb681d in a temporary git
worktree unless --first-release names one; it converts one segment at a time
on one thread.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "demo", "games.ini")
INPUT = os.path.join(ROOT, "demo", "input")
FIRST_RELEASE = "1bb681d"


def demo_games():
    with open(CATALOGUE, encoding="utf-8") as f:
        return [line.strip()[1:-1] for line in f if line.startswith("[") and line.strip().endswith("]")]


class Run:
    """One timed process: wall and CPU seconds (user + system) and peak memory (max RSS, bytes)."""

    def __init__(self, argv):
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        self.wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        child.stderr.close()
        self.cpu = usage.ru_utime + usage.ru_stime
        self.system = usage.ru_stime
        self.max_rss = usage.ru_maxrss * 1024
        if child.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (child.returncode, " ".join(argv), stderr.decode(errors="replace")))


def paired_runs(make_a, make_b, runs, work):
    """Runs A and B in turn (A B, B A, ...), each in a fresh folder below work; make_a/make_b(folder)
    give the argv of one run (and may prepare folder). The Run of every turn, A's and B's."""
    runs_a, runs_b = [], []
    for i in range(runs):
        order = [("a", make_a), ("b", make_b)] if i % 2 == 0 else [("b", make_b), ("a", make_a)]
        for side, make in order:
            folder = tempfile.mkdtemp(dir=work)
            run = Run(make(folder))
            shutil.rmtree(folder, ignore_errors=True)
            (runs_a if side == "a" else runs_b).append(run)
    return runs_a, runs_b


def measure_pair(name, make_a, make_b, runs, work):
    """make_a/make_b(folder) give the argv of one run (and may prepare folder)."""
    runs_a, runs_b = paired_runs(make_a, make_b, runs, work)
    walls_a, walls_b = [r.wall for r in runs_a], [r.wall for r in runs_b]
    cpus_a, cpus_b = [r.cpu for r in runs_a], [r.cpu for r in runs_b]
    ratios = sorted(b / a for a, b in zip(walls_a, walls_b))
    cpu_ratios = sorted(b / a for a, b in zip(cpus_a, cpus_b))
    result = {
        "name": name,
        "a": statistics.median(walls_a),
        "b": statistics.median(walls_b),
        "ratio": statistics.median(ratios),
        "low": ratios[0],
        "high": ratios[-1],
        "cpu_ratio": statistics.median(cpu_ratios),
        "runs": runs,
    }
    print("%-58s A %7.0f ms  B %7.0f ms  B/A %5.2f (%.2f-%.2f)  CPU B/A %5.2f" %
          (name, result["a"] * 1000, result["b"] * 1000, result["ratio"], result["low"], result["high"],
           result["cpu_ratio"]), flush=True)
    return result


def build_first_release(work):
    tree = os.path.join(work, "first-release")
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, FIRST_RELEASE], check=True,
                   stdout=subprocess.DEVNULL)
    build = os.path.join(tree, "build")
    subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBRISOLT_BUILD_UI=OFF",
                    "-DBRISOLT_BUILD_TESTS=OFF", "-DBRISOLT_BUILD_BENCHMARKS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "brisolt-cli"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree, os.path.join(build, "src", "cli", "brisolt-cli")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "src", "cli", "brisolt-cli"))
    parser.add_argument("--first-release", help="the first release's brisolt-cli (built from %s when absent)"
                        % FIRST_RELEASE)
    parser.add_argument("--skip-first-release", action="store_true")
    parser.add_argument("--runs", type=int, default=9, help="pairs per Convert All measure (default 9)")
    parser.add_argument("--game-runs", type=int, default=9, help="pairs per game measure (default 9)")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = tempfile.mkdtemp(prefix="brisolt-speed-")
    first_tree = None
    try:
        def convert_all(*extra):
            return lambda folder: [cli, "convert", "--all", "--catalogue", CATALOGUE, "--input", INPUT, "--output",
                                   folder, *extra]

        results = []
        if not args.skip_first_release:
            first = args.first_release
            if not first:
                first_tree, first = build_first_release(work)
            first_all = lambda folder: [first, "convert", "--all", "--catalogue", CATALOGUE, "--input", INPUT,
                                        "--output", folder, "--no-cache"]
            results.append(measure_pair("Convert All --no-cache: first release (B) against now (A)",
                                        convert_all("--no-cache"), first_all, args.runs, work))
        results.append(measure_pair("Convert All --no-cache: --jobs 1 (B) against default jobs (A)",
                                    convert_all("--no-cache"), convert_all("--no-cache", "--jobs", "1"), args.runs,
                                    work))

        def cold(folder):
            return convert_all("--cache-dir", os.path.join(folder, "cache"))(os.path.join(folder, "out"))

        warm_cache = os.path.join(work, "warm-cache")
        Run(convert_all("--cache-dir", warm_cache)(os.path.join(work, "fill")))
        results.append(measure_pair("Convert All: cold cache (B) against no cache (A)", convert_all("--no-cache"),
                                    cold, args.runs, work))
        results.append(measure_pair("Convert All: warm cache (B) against no cache (A)", convert_all("--no-cache"),
                                    convert_all("--cache-dir", warm_cache), args.runs, work))

        for game in demo_games():
            conv = lambda folder, g=game: [cli, "convert", "--game", g, "--catalogue", CATALOGUE, "--input", INPUT,
                                           "--output", folder, "--no-cache", "--jobs", "1"]
            prev = lambda folder, g=game: [cli, "preview", "--game", g, "--catalogue", CATALOGUE, "--input", INPUT,
                                           "--out", os.path.join(folder, "preview.png"), "--no-cache"]
            results.append(measure_pair("%s: convert --jobs 1 (B) against preview (A)" % game, prev, conv,
                                        args.game_runs, work))

        print("\n| Measure | A | B | B/A, median (lowest-highest) | CPU B/A |")
        print("|---|---|---|---|---|")
        for r in results:
            print("| %s | %.0f ms | %.0f ms | %.2f (%.2f-%.2f) | %.2f |" %
                  (r["name"], r["a"] * 1000, r["b"] * 1000, r["ratio"], r["low"], r["high"], r["cpu_ratio"]))
    finally:
        if first_tree:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", first_tree],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
