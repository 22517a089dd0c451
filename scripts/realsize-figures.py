#!/usr/bin/env python3
"""Speed and memory of brisolt-cli at the size of real MAME artwork.

Writes the realistic-size demo (scripts/realsize-inputs.py: pictures near
2000 px wide with fine detail, SVGs of 260 KB to 1.9 MB) unless --sets names
a folder that already holds it, and measures whole processes in pairs, A and B
alternating, each run a fresh process with its own output folder (the pairing
of scripts/speed-figures.py):

- every game: convert --no-cache --jobs 1 (B) against preview --no-cache (A);
- Convert All --jobs 1 --no-cache (B) against the floor of reading its inputs
  (A: build/bench/input_floor decoding once with libpng every picture the
  conversion opens and rendering once with librsvg every SVG it opens);
- Convert All --no-cache, default jobs (A) against --jobs 1 (B), with the
  peak memory (max RSS) and system time of both;
- Convert All with a warm image cache (B) against no cache (A);
- one game (demo_fishing) with its artwork at 800 and 4000 px (B) against
  2000 px (A): time and peak memory.

  python3 scripts/realsize-figures.py [--cli build/src/cli/brisolt-cli]
      [--floor build/bench/input_floor] [--sets DIR] [--copies N] [--runs N]
      [--skip-games] [--skip-sizes]

The pictures a conversion opens are found with strace where it is installed;
otherwise every PNG and SVG of the catalogue counts (the floor is then higher
than the work a conversion must do).
"""
import argparse
import os
import re
import runpy
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE_GAME = "demo_fishing"


def load_speed_figures():
    """speed-figures.py's functions (its name is no module name, so it is run, not imported)."""
    names = runpy.run_path(os.path.join(ROOT, "scripts", "speed-figures.py"), run_name="speed_figures")
    return argparse.Namespace(**names)


SPEED = load_speed_figures()
Run = SPEED.Run


def games_of(catalogue):
    with open(catalogue, encoding="utf-8") as f:
        return [line.strip()[1:-1] for line in f if line.startswith("[") and line.strip().endswith("]")]


def ensure_set(folder, width, copies, games=None):
    catalogue = os.path.join(folder, "games.ini")
    if not os.path.exists(catalogue):
        argv = [sys.executable, os.path.join(ROOT, "scripts", "realsize-inputs.py"), folder, "--width", str(width),
                "--copies", str(copies)]
        if games:
            argv += ["--games", *games]
        print("writing %s ..." % folder, flush=True)
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return catalogue, os.path.join(folder, "input")


def pictures_read(cli, catalogue, inputs, work):
    """The PNG and SVG files a Convert All opens (each once), by strace; None without strace."""
    if not shutil.which("strace"):
        return None
    trace = os.path.join(work, "trace")
    out = tempfile.mkdtemp(dir=work)
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, cli, "convert", "--all", "--catalogue",
                    catalogue, "--input", inputs, "--output", out, "--no-cache", "--jobs", "1"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = []
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r'openat\([^,]*, "([^"]+\.(?:png|svg))"', line, re.I)
            if m and " = -1 " not in line and m.group(1) not in files:
                files.append(m.group(1))
    return files


def all_pictures(inputs):
    return sorted(os.path.join(d, n) for d, _, names in os.walk(inputs) for n in names
                  if n.lower().endswith((".png", ".svg")))


def measure(name, make_a, make_b, runs, work):
    """A pair measure as in speed-figures.py, also keeping every run's peak memory and system time."""
    runs_a, runs_b = SPEED.paired_runs(make_a, make_b, runs, work)
    ratios = sorted(b.wall / a.wall for a, b in zip(runs_a, runs_b))
    r = {
        "name": name,
        "a": statistics.median(x.wall for x in runs_a),
        "b": statistics.median(x.wall for x in runs_b),
        "ratio": statistics.median(ratios),
        "low": ratios[0],
        "high": ratios[-1],
        "cpu_ratio": statistics.median(sorted(b.cpu / a.cpu for a, b in zip(runs_a, runs_b))),
        "rss_a": statistics.median(x.max_rss for x in runs_a),
        "rss_b": statistics.median(x.max_rss for x in runs_b),
        "sys_a": statistics.median(x.system for x in runs_a),
        "sys_b": statistics.median(x.system for x in runs_b),
    }
    print("%-66s A %6.0f ms %4.0f MB  B %6.0f ms %4.0f MB  B/A %5.2f (%.2f-%.2f)  CPU B/A %5.2f  sys %.2f/%.2f s" %
          (name, r["a"] * 1000, r["rss_a"] / 2**20, r["b"] * 1000, r["rss_b"] / 2**20, r["ratio"], r["low"], r["high"],
           r["cpu_ratio"], r["sys_a"], r["sys_b"]), flush=True)
    return r


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "src", "cli", "brisolt-cli"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build", "bench", "input_floor"))
    parser.add_argument("--sets", default=os.path.join(tempfile.gettempdir(), "brisolt-realsize"),
                        help="folder of the realistic-size sets, written when missing (default: %(default)s)")
    parser.add_argument("--copies", type=int, default=1, help="times every game is listed in the set (default 1)")
    parser.add_argument("--runs", type=int, default=5, help="pairs per measure (default 5)")
    parser.add_argument("--skip-games", action="store_true", help="leave out the per-game measures")
    parser.add_argument("--skip-sizes", action="store_true", help="leave out the 800 / 4000 px measures")
    args = parser.parse_args()
    cli, floor = os.path.abspath(args.cli), os.path.abspath(args.floor)
    suffix = "" if args.copies == 1 else "-x%d" % args.copies
    catalogue, inputs = ensure_set(os.path.join(args.sets, "w2000" + suffix), 2000, args.copies)
    work = tempfile.mkdtemp(prefix="brisolt-realsize-")
    results = []
    try:
        with open("/proc/loadavg") as f:
            print("load before: %s" % f.read().strip())

        def convert_all(*extra, cat=catalogue, inp=inputs):
            return lambda folder: [cli, "convert", "--all", "--catalogue", cat, "--input", inp, "--output", folder,
                                   *extra]

        if not args.skip_games:
            for game in games_of(catalogue)[:6]:
                prev = lambda folder, g=game: [cli, "preview", "--game", g, "--catalogue", catalogue, "--input", inputs,
                                               "--out", os.path.join(folder, "preview.png"), "--no-cache"]
                conv = lambda folder, g=game: [cli, "convert", "--game", g, "--catalogue", catalogue, "--input",
                                               inputs, "--output", folder, "--no-cache", "--jobs", "1"]
                results.append(measure("%s: convert --no-cache --jobs 1 (B) against preview (A)" % game, prev, conv,
                                       args.runs, work))

        files = pictures_read(cli, catalogue, inputs, work)
        if files is None:
            files = all_pictures(inputs)
            print("(no strace: the floor reads every PNG and SVG of the set)")
        print("floor: %d pictures and SVGs, %.1f MB" % (len(files), sum(os.path.getsize(f) for f in files) / 1e6))
        results.append(measure("Convert All --jobs 1 --no-cache (B) against the floor of reading its inputs (A)",
                               lambda folder: [floor, *files], convert_all("--no-cache", "--jobs", "1"), args.runs,
                               work))
        results.append(measure("Convert All --no-cache: --jobs 1 (B) against default jobs (A)",
                               convert_all("--no-cache"), convert_all("--no-cache", "--jobs", "1"), args.runs, work))
        warm = os.path.join(work, "warm-cache")
        Run(convert_all("--cache-dir", warm)(os.path.join(work, "fill")))
        results.append(measure("Convert All: warm cache (B) against no cache (A)", convert_all("--no-cache"),
                               convert_all("--cache-dir", warm), args.runs, work))

        if not args.skip_sizes:
            sizes = {}
            for width in (800, 2000, 4000):
                sizes[width] = ensure_set(os.path.join(args.sets, "%s-w%d" % (SIZE_GAME, width)), width, 1,
                                          [SIZE_GAME])

            def one_game(width):
                cat, inp = sizes[width]
                return lambda folder: [cli, "convert", "--game", SIZE_GAME, "--catalogue", cat, "--input", inp,
                                       "--output", folder, "--no-cache"]

            for width in (800, 4000):
                results.append(measure("%s convert --no-cache, artwork %d px (B) against 2000 px (A)" %
                                       (SIZE_GAME, width), one_game(2000), one_game(width), args.runs, work))

        with open("/proc/loadavg") as f:
            print("load after: %s" % f.read().strip())
        print("\n| Measure | A | B | B/A, median (lowest-highest) | CPU B/A | Peak memory A / B |")
        print("|---|---|---|---|---|---|")
        for r in results:
            print("| %s | %.0f ms | %.0f ms | %.2f (%.2f-%.2f) | %.2f | %.0f / %.0f MB |" %
                  (r["name"], r["a"] * 1000, r["b"] * 1000, r["ratio"], r["low"], r["high"], r["cpu_ratio"],
                   r["rss_a"] / 2**20, r["rss_b"] / 2**20))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
