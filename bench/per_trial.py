#!/usr/bin/python3
"""Time per trial of the method's variants against the plain method at a
fixed number of trials: whether the alternation of r, the mixed choice and
the local search keep the cost of a trial flat as the search grows.

Each configuration is one GKLS function searched by the program under
`mpiexec -n 1` to its budget of trials (-MaxEvaluations and -MaxNumOfPoints,
-Eps 1e-12_ so the budget ends it; -StatePeriod 0 -ProgressLines no, so no
file is written);
the figure is its "Solve time" over its NumberOfTrials, the median of the
repeats, the runs of each size interleaved (the machine is shared and
noisy). The ratio is a variant's median over the plain method's at the same
size and function.

    bench/per_trial.py --build build [--repeats 3] [--sizes 2:200000,...]
        [--base OTHER_BUILD]

Sizes are DIMENSION:TRIALS; by default 2:200000, 3:200000 and 4:5000000
(the last takes long: docs/performance.md used 4:1000000).
The variants: "-Method adaptive" (the preset of the dimension; its own stop
may end it long before the budget), the same with -LocalStop 0 (run to the
budget), the alternation alone (-r 7 -AlternateQ -1 -AlternateR 3.5), the local
search alone (-LocalSearch 200 -LocalStep 0.25), and two steps towards the
preset: the plain method at the preset's r and m ("preset's r and m": -r 7
-m 12 in 2-D and 3-D, -r 4.9 -m 12 in 4-D, -r 4 -m 12 in 5-D), and that
with the preset's choice of points, no local phase ("preset's choice": the
alternation with -LocalEvery 4 in 2-D and 3-D, -LocalEvery 32 in 4-D, 64 in
5-D). Prints a Markdown table.
With --base, each run of --build follows the same run of the other build,
and the table has both builds' medians, each build's ratio to its own
plain method, and the ratio --build / --base of each configuration; "!!
trials differ" on stderr would mean the two builds search differently.
The launcher settings come from scripts/mpi.env as for the tests."""

import argparse
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "scripts"))
import pelvaro_io as io  # noqa: E402

PROBLEMS = {2: "gkls-2d-hard:1", 3: "gkls-3d-hard:1", 4: "gkls-4d-hard:1",
            5: "gkls-5d-hard:1"}
# The preset's own r and m by dimension (its first r where it alternates),
# and its choice of points without the local phase: the plain method on
# the preset's trajectory, then the preset's choices on it, so the preset's
# cost per trial splits into the trajectory's and its parts'.
PRESET_R_M = {2: ["-r", "7", "-m", "12"], 3: ["-r", "7", "-m", "12"],
              4: ["-r", "4.9", "-m", "12"], 5: ["-r", "4", "-m", "12"]}
PRESET_CHOICE = {
    2: ["-AlternateQ", "-1", "-AlternateR", "3.5", "-LocalEvery", "4"],
    3: ["-AlternateQ", "-1", "-AlternateR", "3.5", "-LocalEvery", "4"],
    4: ["-LocalEvery", "32"], 5: ["-LocalEvery", "64"]}
VARIANTS = [
    ("plain", []),
    ("preset's r and m", lambda n: PRESET_R_M[n]),
    ("preset's choice", lambda n: PRESET_R_M[n] + PRESET_CHOICE[n]),
    ("-Method adaptive", ["-Method", "adaptive"]),
    ("-Method adaptive -LocalStop 0", ["-Method", "adaptive", "-LocalStop",
                                       "0"]),
    ("alternation", ["-r", "7", "-AlternateQ", "-1", "-AlternateR", "3.5"]),
    ("local search", ["-LocalSearch", "200", "-LocalStep", "0.25"]),
]


def run(pelvaro, dimension, trials, extra, env):
    command = ["mpiexec", "-n", "1", pelvaro, "-Problem", PROBLEMS[dimension],
               "-Dimension", str(dimension), "-DimInTaskLevel",
               "%d_" % dimension, "-MaxNumOfPoints", "%d_" % trials,
               "-MaxEvaluations", str(trials), "-Eps", "1e-12_",
               "-StatePeriod", "0", "-ProgressLines", "no"]
    done = subprocess.run(command + extra, capture_output=True, text=True,
                          env=env, timeout=3600)
    if done.returncode != 0:
        raise io.ToolError("%s failed:\n%s%s" % (" ".join(command + extra),
                                                 done.stdout[-2000:],
                                                 done.stderr[-2000:]))
    time = float(re.search(r"\nSolve time = (\S+)", done.stdout).group(1))
    count = int(re.search(r"\nNumberOfTrials = (\d+)", done.stdout).group(1))
    return time, count


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", required=True)
    p.add_argument("--repeats", type=int, default=3)
    p.add_argument("--sizes", default="2:200000,3:200000,4:5000000")
    p.add_argument("--base", help="a second build, run interleaved with "
                   "--build and compared with it")
    p.add_argument("--variants", help="labels to run beside plain, comma "
                   "separated (default all): " +
                   ", ".join(v[0] for v in VARIANTS[1:]))
    a = p.parse_args(argv)
    builds = [a.build] + ([a.base] if a.base else [])
    programs = []
    for build in builds:
        pelvaro = os.path.join(os.path.abspath(build), "pelvaro")
        if not os.access(pelvaro, os.X_OK):
            raise io.ToolError("no program at %s: build the pelvaro target"
                               % pelvaro)
        programs.append(pelvaro)
    sizes = []
    for item in a.sizes.split(","):
        n, t = item.split(":")
        if int(n) not in PROBLEMS:
            raise io.ToolError("no problem for dimension %s" % n)
        sizes.append((int(n), int(t)))
    variants = VARIANTS
    if a.variants:
        keep = {v.strip() for v in a.variants.split(",")}
        variants = [v for v in VARIANTS if v[0] == "plain" or v[0] in keep]
    env = io.mpi_environment()
    if a.base:
        lines = ["| function | trials | variant | trials made | µs per trial "
                 "base (median of %d) | / plain base | µs per trial | "
                 "/ plain | / base |" % a.repeats,
                 "|---|---:|---|---:|---:|---:|---:|---:|---:|"]
    else:
        lines = ["| function | trials | variant | trials made | µs per trial "
                 "(median of %d) | runs | / plain |" % a.repeats,
                 "|---|---:|---|---:|---:|---|---:|"]
    for n, t in sizes:
        # times[b][label]: build b's microseconds per trial, one per repeat.
        times = [{label: [] for label, _ in variants} for _ in programs]
        counts = [{} for _ in programs]
        for _ in range(a.repeats):
            for label, extra in variants:
                if callable(extra):
                    extra = extra(n)
                for b in reversed(range(len(programs))):
                    seconds, count = run(programs[b], n, t, extra, env)
                    times[b][label].append(1e6 * seconds / count)
                    counts[b][label] = count
        for label, _ in variants:
            median = [statistics.median(x[label]) for x in times]
            plain = [statistics.median(x["plain"]) for x in times]
            if a.base:
                if counts[0][label] != counts[1][label]:
                    print("!! trials differ: %s %s" % (PROBLEMS[n], label),
                          file=sys.stderr)
                lines.append("| %s | %s | %s | %s | %.3f | %.2f | %.3f | "
                             "%.2f | %.2f |" % (
                                 PROBLEMS[n], "{:,}".format(t), label,
                                 "{:,}".format(counts[0][label]), median[1],
                                 median[1] / plain[1], median[0],
                                 median[0] / plain[0], median[0] / median[1]))
            else:
                lines.append("| %s | %s | %s | %s | %.3f | %s | %.2f |" % (
                    PROBLEMS[n], "{:,}".format(t), label,
                    "{:,}".format(counts[0][label]), median[0],
                    " ".join("%.3f" % x for x in times[0][label]),
                    median[0] / plain[0]))
            print(lines[-1], file=sys.stderr)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
