#!/usr/bin/python3
"""What worker ranks (-Workers W) buy and cost, measured side by side in one
run, each figure the median of the repeats, the runs of all W interleaved:

  throughput  evaluations per second of a one-level 4-D search of the
              calibrated plug-in (the sample at 1 ms of processor time per
              call), W = 1, 3, 7, 14 against W = 0, on every core and on
              two (taskset -c 0,1, oversubscribed, ranks yielding);
  to f<0.01   trials until the first value below 0.01 on the sample with
              -Eps 0.001_, and the solve time of the calibrated plug-in
              stopped at that trial's iteration: the wall-time speedup to
              the same result; per point choice (-PointChoice);
  thresholds  the same trials to 0.02, 0.01 and 0.005 at r = 2.3, 2.5,
              2.7 and 3.0, per point choice, with each W's geometric mean
              of trials over W = 0's: how much of a single figure is the
              chance of one trajectory;
  classes     the mean trials to solve the functions of
              Grishagin's class and GKLS 3-D hard (scripts/classbench.py,
              its success test, no peers) for W = 0, 1, 3, 7, per point
              choice, and each setting's mean beside W = 0's over the
              functions both solve;
  overhead    microseconds per trial that the exchange with the workers
              adds, with the free sample: the program with W workers
              against the sequential runner placing W + 1 points per
              iteration (the same trials), less the same difference at
              W = 0.

    bench/workers.py --build build [--repeats 3]
        [--parts throughput,two-cores,result,thresholds,overhead,classes]
        [--choices best,virtual]

Needs the build's pelvaro, bench/pelvaro-nested and
libpelvaro_calibrated.so; the launcher settings come from scripts/mpi.env
as for the tests. Prints Markdown tables."""

import argparse
import csv
import math
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def mpi_environment():
    env = dict(os.environ)
    with open(os.path.join(ROOT, "scripts", "mpi.env")) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                name, value = line.split("=", 1)
                env.setdefault(name, value)
    return env


class Bench:
    def __init__(self, build):
        self.pelvaro = os.path.join(build, "pelvaro")
        self.nested = os.path.join(build, "bench", "pelvaro-nested")
        self.plugin = os.path.join(build, "libpelvaro_calibrated.so")
        for path in (self.pelvaro, self.nested, self.plugin):
            if not os.path.exists(path):
                sys.exit("workers.py: %s is missing; build with "
                         "-DPELVARO_BUILD_BENCHMARKS=ON" % path)
        self.env = mpi_environment()
        self.work = tempfile.mkdtemp(prefix="pelvaro-workers-")

    def run(self, workers, args, cores=None, choice="best"):
        """The result document of one job of 1 + workers ranks."""
        document = os.path.join(self.work, "result.json")
        command = ["mpiexec", "-n", str(1 + workers), self.pelvaro,
                   "-Workers", str(workers), "-PointChoice", choice,
                   "-ProgressLines", "no", "-StatePeriod", "0", "-Result",
                   document] + args
        if cores:
            command = ["taskset", "-c", cores] + command
        subprocess.run(command, cwd=self.work, env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
        with open(document) as f:
            return json.load(f)

    def nested_seconds(self, workers, args):
        out = subprocess.run([self.nested, "-Workers", str(workers)] + args,
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Solve time = "):
                return float(line.split("=")[1])
        raise RuntimeError("no solve time from pelvaro-nested")

    def first_below(self, workers, thresholds, choice="best", args=()):
        """Trials (the log's evaluation count) up to the first value below
        each threshold (None: not reached), on the free sample with
        -Eps 0.001_ and args."""
        log = os.path.join(self.work, "trials.csv")
        self.run(workers, ["-Eps", "0.001_", "-TrialLog", log] + list(args),
                 choice=choice)
        found = {t: None for t in thresholds}
        best = float("inf")
        with open(log) as f:
            # The header's lines, naming the run, come before the table.
            rows = csv.DictReader(line for line in f if not line.startswith("#"))
            for row in rows:
                best = min(best, float(row["value"]))
                for t in thresholds:
                    if found[t] is None and best < t:
                        found[t] = int(row["evaluations"])
        return found


def throughput(bench, counts, repeats, per_rank, cores):
    rates = {w: [] for w in counts}
    for _ in range(repeats):
        for w in counts:
            d = bench.run(w, ["-Plugin", bench.plugin, "-MaxEvaluations",
                              str(per_rank * (w + 1))], cores)
            rates[w].append(d["trials"] / d["solve_time"])
    base = statistics.median(rates[0])
    print("| W | ranks | evaluations/s | × W = 0 | goal |")
    print("|---|---|---|---|---|")
    for w in counts:
        rate = statistics.median(rates[w])
        goal = "" if w == 0 else "≥ %.1f" % ((0.9 if w <= 7 else 0.8) * (w + 1))
        print("| %d | %d | %.0f | %.2f | %s |" % (w, w + 1, rate, rate / base,
                                                goal))
    print()


def to_result(bench, counts, repeats, choices):
    runs = [(w, c) for w in counts for c in choices if w > 0 or c == "best"]
    trials = {r: bench.first_below(r[0], [0.01], r[1])[0.01] for r in runs}
    seconds = {r: [] for r in runs}
    for _ in range(repeats):
        for w, c in runs:
            # The budget is counted at iteration boundaries: the run ends
            # with the iteration that holds the trial.
            budget = -(-trials[(w, c)] // (w + 1)) * (w + 1)
            d = bench.run(w, ["-Plugin", bench.plugin, "-Eps", "0.001_",
                              "-MaxEvaluations", str(budget)], choice=c)
            seconds[(w, c)].append(d["solve_time"])
    base = statistics.median(seconds[(0, "best")])
    t0 = trials[(0, "best")]
    print("| W | choice | trials to f < 0.01 | × W = 0 | (W + 1) · W = 0's "
          "trials / trials | solve time (s) | speedup | goal |")
    print("|---|---|---|---|---|---|---|---|")
    for w, c in runs:
        t = statistics.median(seconds[(w, c)])
        goal = "≥ %.1f" % (0.7 * (w + 1)) if w == 7 else ""
        print("| %d | %s | %d | %.2f | %.2f | %.3f | %.2f | %s |" % (
            w, c, trials[(w, c)], trials[(w, c)] / t0,
            (w + 1) * t0 / trials[(w, c)], t, base / t, goal))
    print()


def thresholds(bench, counts, choices):
    levels = [0.02, 0.01, 0.005]
    rs = ["2.3", "2.5", "2.7", "3.0"]
    runs = [(w, c) for w in counts for c in choices if w > 0 or c == "best"]
    found = {(r, w, c): bench.first_below(w, levels, c, ["-r", r])
             for r in rs for w, c in runs}
    for level in levels:
        print("Trials to f < %g:\n" % level)
        print("| W | choice | " + " | ".join("r %s" % r for r in rs) +
              " | geometric mean × W = 0 |")
        print("|---|---|" + "---|" * len(rs) + "---|")
        for w, c in runs:
            values = [found[(r, w, c)][level] for r in rs]
            bases = [found[(r, 0, "best")][level] for r in rs]
            pairs = [(v, b) for v, b in zip(values, bases) if v and b]
            mean = (math.exp(sum(math.log(v / b) for v, b in pairs) /
                             len(pairs)) if len(pairs) == len(rs) else None)
            print("| %d | %s | %s | %s |" % (
                w, c, " | ".join(str(v) if v else "—" for v in values),
                "%.2f" % mean if mean else "—"))
        print()


def overhead(bench, counts, repeats):
    args = ["-Eps", "0.001_"]
    program = {w: [] for w in counts}
    nested = {w: [] for w in counts}
    trials = {}
    for _ in range(repeats):
        for w in counts:
            d = bench.run(w, args)
            trials[w] = d["trials"]
            program[w].append(d["solve_time"])
            nested[w].append(bench.nested_seconds(w, args))
    def per_trial(w):
        return (statistics.median(program[w]) -
                statistics.median(nested[w])) / trials[w] * 1e6
    print("| W | trials | program (s) | one process (s) | µs/trial over one "
          "process | exchange µs/trial |")
    print("|---|---|---|---|---|---|")
    for w in counts:
        print("| %d | %d | %.3f | %.3f | %.2f | %s |" % (
            w, trials[w], statistics.median(program[w]),
            statistics.median(nested[w]), per_trial(w),
            "" if w == 0 else "%.2f" % (per_trial(w) - per_trial(0))))
    print()


def classes(bench, counts, build, choices, cores):
    """classbench.py per class, W and point choice; its summary row for
    pelvaro."""
    budgets = {"grishagin": 5000, "gkls-3d-hard": 50000}
    print("| class | W | choice | solved | mean trials | median | max |")
    print("|---|---|---|---|---|---|---|")
    # Trials to solve per function, by (class, W, choice).
    solved_at = {}
    for name, budget in budgets.items():
        for w in counts:
            for choice in choices:
                if w == 0 and choice != "best":
                    continue
                out = os.path.join(bench.work,
                                   "classes-%s-%d-%s" % (name, w, choice))
                jobs = max(1, (cores or (os.cpu_count() or 1) * 4 // 5) //
                           (w + 1))
                subprocess.run(
                    [sys.executable,
                     os.path.join(ROOT, "scripts", "classbench.py"),
                     "--build", build, "--class", name, "--budget",
                     str(budget), "--peers", "none", "--jobs", str(jobs),
                     "--processes", str(w + 1), "--pelvaro-args",
                     "-Workers %d -PointChoice %s" % (w, choice), "-o", out],
                    env=bench.env, check=True, stdout=subprocess.DEVNULL)
                with open(os.path.join(out, "summary.csv")) as f:
                    for row in csv.DictReader(f):
                        if row["method"] == "pelvaro":
                            print("| %s | %d | %s | %s/%s | %.1f | %s | %s |"
                                  % (name, w, choice, row["solved"],
                                     row["runs"], float(row["mean"]),
                                     row["median"], row["max"]))
                with open(os.path.join(out, "runs.csv")) as f:
                    solved_at[(name, w, choice)] = {
                        row["function"]: int(row["solved_at"])
                        for row in csv.DictReader(f)
                        if row["method"] == "pelvaro" and row["solved_at"]}
    print()
    common_means(solved_at)


def common_means(solved_at):
    """Prints, per class and setting, the mean trials to solve over the
    functions both W = 0 and the setting solve: the means of the classes
    table are over different sets where the settings solve different
    functions. solved_at: {(class, W, choice): {function: trials}}, W = 0
    first for each class."""
    print("| class | W | choice | functions solved by it and W = 0 | "
          "mean trials | W = 0's mean there | × W = 0 |")
    print("|---|---|---|---|---|---|---|")
    for (name, w, choice), got in solved_at.items():
        base = solved_at[(name, 0, "best")]
        if w == 0:
            continue
        common = sorted(set(got) & set(base))
        if not common:
            print("| %s | %d | %s | 0 | | | |" % (name, w, choice))
            continue
        mean = statistics.mean(got[f] for f in common)
        zero = statistics.mean(base[f] for f in common)
        print("| %s | %d | %s | %d | %.1f | %.1f | %.2f |"
              % (name, w, choice, len(common), mean, zero, mean / zero))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--parts",
                        default="throughput,two-cores,result,overhead",
                        help="which figures, comma-separated, in this order: "
                             "throughput, two-cores, result, thresholds, "
                             "overhead, classes (slow; not by default)")
    parser.add_argument("--choices", default="best,virtual",
                        help="the point choices (-PointChoice) of the "
                             "result, thresholds and classes figures")
    parser.add_argument("--jobs", type=int, default=None,
                        help="cores for the class runs (all by default)")
    options = parser.parse_args()
    parts = options.parts.split(",")
    choices = options.choices.split(",")
    bench = Bench(os.path.abspath(options.build))
    if "throughput" in parts:
        print("## Throughput, calibrated objective (1 ms a call), %d cores\n"
              % os.cpu_count())
        throughput(bench, [0, 1, 3, 7, 14], options.repeats, 1000, None)
    if "two-cores" in parts:
        print("## Throughput on 2 cores (taskset -c 0,1, oversubscribed)\n")
        throughput(bench, [0, 1, 3, 7], options.repeats, 500, "0,1")
    if "result" in parts:
        print("## Trials and wall time to f < 0.01, sample, -Eps 0.001_\n")
        to_result(bench, [0, 1, 3, 7], options.repeats, choices)
    if "thresholds" in parts:
        print("## Trials to three thresholds at four r, sample, "
              "-Eps 0.001_\n")
        thresholds(bench, [0, 1, 3, 7], choices)
    if "overhead" in parts:
        print("## Overhead of the exchange, free sample, -Eps 0.001_\n")
        overhead(bench, [0, 1, 3, 7], options.repeats)
    if "classes" in parts:
        print("## Mean trials to solve, test classes\n")
        classes(bench, [0, 1, 3, 7], os.path.abspath(options.build), choices,
                options.jobs)


if __name__ == "__main__":
    main()
