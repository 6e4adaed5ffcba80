#!/usr/bin/python3
"""The cost per trial of writing the trial log, for two builds side by side.

    tools/trial_log_cost.py --before OLD/pelvaro --after build/pelvaro -r 7

Runs each program under `mpiexec -n 1` with and without `-TrialLog t.csv`,
on the default search and on `-Eps 0.001_`, the runs of all four variants
interleaved repeat by repeat, so that the load of a shared machine falls on
all of them alike. Each time is the program's own "Solve time" (the search,
the log's writes included; the launch left out). The cost per trial of a
log is (median with it - median without it) / trials, for each program;
the table gives both and their ratio, and the ratio of the medians with
the log. The runs are made in a scratch directory (--dir, default one
under the system's temporary directory), on whatever file system that is.
"""

import argparse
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

CONFIGS = [("defaults", []), ("-Eps 0.001_", ["-Eps", "0.001_"])]


def solve(program, args, work, env):
    """Solve time and trial count of one run of program in work."""
    done = subprocess.run(["mpiexec", "-n", "1", program] + args, cwd=work,
                          env=env, capture_output=True, text=True,
                          timeout=600)
    if done.returncode != 0:
        raise pelvaro_io.ToolError("%s %s failed: %s"
                                   % (program, " ".join(args), done.stderr))
    time = re.search(r"Solve time = ([0-9.]+)", done.stdout)
    trials = re.search(r"NumberOfTrials = ([0-9]+)", done.stdout)
    if not time or not trials:
        raise pelvaro_io.ToolError("%s printed no report" % program)
    return float(time.group(1)), int(trials.group(1))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--before", required=True,
                   help="the program with the log to compare with")
    p.add_argument("--after", required=True, help="the program measured")
    p.add_argument("-r", "--repeats", type=int, default=7)
    p.add_argument("--dir", help="where the runs are made")
    a = p.parse_args()
    env = pelvaro_io.mpi_environment()
    work = tempfile.mkdtemp(prefix="pelvaro-log-cost-", dir=a.dir)
    # The runs are made elsewhere: the programs as absolute paths.
    before, after = os.path.abspath(a.before), os.path.abspath(a.after)
    variants = [("before", before, False), ("before", before, True),
                ("after", after, False), ("after", after, True)]
    times = {}
    trials = {}
    try:
        for _ in range(a.repeats):
            for name, args in CONFIGS:
                for build, program, logged in variants:
                    extra = ["-TrialLog", "t.csv"] if logged else []
                    t, n = solve(program, args + extra, work, env)
                    times.setdefault((name, build, logged), []).append(t)
                    trials.setdefault(name, set()).add(n)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("| run | trials | without log | buffered log (before) | "
          "durable log (after) | log cost per trial, before | after | "
          "ratio of the costs | ratio with the log |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, _ in CONFIGS:
        (n,) = trials[name]
        med = {k[1:]: statistics.median(v) for k, v in times.items()
               if k[0] == name}
        cost = {b: (med[(b, True)] - med[(b, False)]) / n * 1e9
                for b in ("before", "after")}
        ratio = (cost["after"] / cost["before"]
                 if cost["before"] > 0 else float("nan"))
        print("| %s | %d | %.4f s | %.4f s | %.4f s | %.0f ns | %.0f ns | "
              "%.1f | %.2f |"
              % (name, n, med[("after", False)], med[("before", True)],
                 med[("after", True)], cost["before"], cost["after"], ratio,
                 med[("after", True)] / med[("before", True)]))
    print("\nmedians of %d repeats; solve times" % a.repeats)
    return 0


if __name__ == "__main__":
    sys.exit(pelvaro_io.main_guard(main))
