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
              the same result;
  classes     the mean trials to solve the functions of
              Grishagin's class and GKLS 3-D hard (scripts/classbench.py,
              its success test, no peers) for W = 0, 1, 3, 7;
  overhead    microseconds per trial that the exchange with the workers
              adds, with the free sample: the program with W workers
              against the sequential runner placing W + 1 points per
              iteration (the same trials), less the same difference at
              W = 0.

    bench/workers.py --build build [--repeats 3]
        [--parts throughput,two-cores,result,overhead,classes]

Needs the build's pelvaro, bench/pelvaro-nested and
libpelvaro_calibrated.so; the launcher settings come from scripts/mpi.env
as for the tests. Prints Markdown tables."""

import argparse
import csv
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

    def run(self, workers, args, cores=None):
        """The result document of one job of 1 + workers ranks."""
        document = os.path.join(self.work, "result.json")
        command = ["mpiexec", "-n", str(1 + workers), self.pelvaro,
                   "-Workers", str(workers), "-ProgressLines", "no",
                   "-StatePeriod", "0", "-Result", document] + args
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

    def first_below(self, workers, threshold):
        """Trials (the log's evaluation count) up to the first value below
        threshold, on the free sample with -Eps 0.001_."""
        log = os.path.join(self.work, "trials.csv")
        self.run(workers, ["-Eps", "0.001_", "-TrialLog", log])
        with open(log) as f:
            # The header's lines, naming the run, come before the table.
            rows = csv.DictReader(line for line in f if not line.startswith("#"))
            for row in rows:
                if float(row["value"]) < threshold:
                    return int(row["evaluations"])
        return None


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


def to_result(bench, counts, repeats):
    trials = {w: bench.first_below(w, 0.01) for w in counts}
    seconds = {w: [] for w in counts}
    for _ in range(repeats):
        for w in counts:
            # The budget is counted at iteration boundaries: the run ends
            # with the iteration that holds the trial.
            budget = -(-trials[w] // (w + 1)) * (w + 1)
            d = bench.run(w, ["-Plugin", bench.plugin, "-Eps", "0.001_",
                              "-MaxEvaluations", str(budget)])
            seconds[w].append(d["solve_time"])
    base = statistics.median(seconds[0])
    print("| W | trials to f < 0.01 | × W = 0 | solve time (s) | speedup |"
          " goal |")
    print("|---|---|---|---|---|---|")
    for w in counts:
        t = statistics.median(seconds[w])
        goal = "≥ %.1f" % (0.7 * (w + 1)) if w == 7 else ""
        print("| %d | %d | %.2f | %.3f | %.2f | %s |" % (
            w, trials[w], trials[w] / trials[0], t, base / t, goal))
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


def classes(bench, counts, build):
    """classbench.py per class and W; its summary row for pelvaro."""
    budgets = {"grishagin": 5000, "gkls-3d-hard": 50000}
    print("| class | W | solved | mean trials | median | max |")
    print("|---|---|---|---|---|---|")
    for name, budget in budgets.items():
        for w in counts:
            out = os.path.join(bench.work, "classes-%s-%d" % (name, w))
            jobs = max(1, (os.cpu_count() or 1) * 4 // 5 // (w + 1))
            subprocess.run(
                [sys.executable, os.path.join(ROOT, "scripts", "classbench.py"),
                 "--build", build, "--class", name, "--budget", str(budget),
                 "--peers", "none", "--jobs", str(jobs), "--processes",
                 str(w + 1), "--pelvaro-args", "-Workers %d" % w, "-o", out],
                env=bench.env, check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(out, "summary.csv")) as f:
                for row in csv.DictReader(f):
                    if row["method"] == "pelvaro":
                        print("| %s | %d | %s/%s | %.1f | %s | %s |" % (
                            name, w, row["solved"], row["runs"],
                            float(row["mean"]), row["median"], row["max"]))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--parts",
                        default="throughput,two-cores,result,overhead",
                        help="which figures, comma-separated, in this order: "
                             "throughput, two-cores, result, overhead, "
                             "classes (slow; not by default)")
    options = parser.parse_args()
    parts = options.parts.split(",")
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
        to_result(bench, [0, 1, 3, 7], options.repeats)
    if "overhead" in parts:
        print("## Overhead of the exchange, free sample, -Eps 0.001_\n")
        overhead(bench, [0, 1, 3, 7], options.repeats)
    if "classes" in parts:
        print("## Mean trials to solve, test classes\n")
        classes(bench, [0, 1, 3, 7], os.path.abspath(options.build))


if __name__ == "__main__":
    main()
