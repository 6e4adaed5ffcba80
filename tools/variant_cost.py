#!/usr/bin/python3
"""The cost of the method's variants, for two builds side by side.

    tools/variant_cost.py --before OLD/pelvaro --after build/pelvaro -r 5

Runs each program on one function of a test class (--problem, default
gkls-4d-simple:1) to a fixed number of trials (--trials, each a list of
counts; default 150,000 and 600,000), with the plain method, the
alternating reliability and -Method adaptive (--config replaces them), all
runs interleaved repeat by repeat, so that the load of a shared machine
falls on all of them alike. Each time is the program's own "Solve time"
(the search alone: no launch, no class data). Every run writes its trial
log, and the two programs' logs of the same run must be the same bytes: a
change of speed may not change a trial. The table gives the medians and
their ratio, after / before.
"""

import argparse
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "scripts"))
import pelvaro_io  # noqa: E402

CONFIGS = [("plain", ""),
           ("alternating", "-r 7 -AlternateQ -1 -AlternateR 3.5"),
           ("adaptive", "-Method adaptive")]


def solve(program, args, work, log):
    """Solve time of one run of program in work, its trial log into log."""
    done = subprocess.run([program] + args + ["-TrialLog", log], cwd=work,
                          capture_output=True, text=True, timeout=3600)
    if done.returncode != 0:
        raise pelvaro_io.ToolError("%s %s failed: %s"
                                   % (program, " ".join(args), done.stderr))
    time = re.search(r"Solve time = ([0-9.]+)", done.stdout)
    if not time:
        raise pelvaro_io.ToolError("%s printed no report" % program)
    return float(time.group(1))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--before", required=True, help="the program to compare with")
    p.add_argument("--after", required=True, help="the program measured")
    p.add_argument("-r", "--repeats", type=int, default=5)
    p.add_argument("--problem", default="gkls-4d-simple:1")
    p.add_argument("--dimension", type=int, default=4)
    p.add_argument("--trials", type=int, action="append",
                   help="trials of a run (repeatable; 150000 and 600000)")
    p.add_argument("--config", action="append", metavar="NAME=ARGS",
                   help="a run's name and options (repeatable)")
    p.add_argument("--dir", help="where the runs are made")
    a = p.parse_args()
    counts = a.trials or [150000, 600000]
    configs = CONFIGS
    if a.config:
        configs = [tuple(c.split("=", 1)) for c in a.config]
        if any(len(c) != 2 for c in configs):
            raise pelvaro_io.ToolError("--config takes NAME=ARGS")
    work = tempfile.mkdtemp(prefix="pelvaro-variant-cost-", dir=a.dir)
    programs = [("before", os.path.abspath(a.before)),
                ("after", os.path.abspath(a.after))]
    times = {}
    try:
        for _ in range(a.repeats):
            for n in counts:
                for name, extra in configs:
                    args = ["-Problem", a.problem, "-Dimension",
                            str(a.dimension), "-DimInTaskLevel",
                            "%d_" % a.dimension, "-MaxNumOfPoints",
                            "%d_" % (n + 1), "-Eps", "1e-7_"] + extra.split()
                    logs = {}
                    for build, program in programs:
                        logs[build] = os.path.join(work, build + ".csv")
                        t = solve(program, args, work, logs[build])
                        times.setdefault((n, name, build), []).append(t)
                    if not filecmp.cmp(logs["before"], logs["after"],
                                       shallow=False):
                        raise pelvaro_io.ToolError(
                            "the trial logs of %s at %d trials differ"
                            % (name, n))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("| run | trials | before | after | after / before |")
    print("|---|---:|---:|---:|---:|")
    for n in counts:
        for name, _ in configs:
            b = statistics.median(times[(n, name, "before")])
            f = statistics.median(times[(n, name, "after")])
            print("| %s | %d | %.2f s | %.2f s | %.2f |" % (name, n, b, f,
                                                            f / b))
    print("\nmedians of %d repeats; solve times; %s; the trial logs of both "
          "programs identical" % (a.repeats, a.problem))
    return 0


if __name__ == "__main__":
    sys.exit(pelvaro_io.main_guard(main))
