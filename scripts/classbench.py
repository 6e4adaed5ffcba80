#!/usr/bin/python3
"""Runs pelvaro and NLopt's global methods over whole test classes, side by
side, and tabulates the trials each needed to solve each function.

    classbench.py --build BUILD --class grishagin --class gkls-2d-simple \\
                  --budget 10000 --jobs 15 -o bench-out

For every function K of a class, pelvaro searches the problem NAME:K on one
process (or on --processes ranks with a tree given in --pelvaro-args) with
the trial log on; the number of the first trial that passes the class's
success test (pelvaro-eval -Print solved, or -Print box with --criterion
box) is the trials to solve. The peers (pelvaro-nlopt-peers) run on the same
functions with the same success test and the same budget of objective
evaluations. Functions run in parallel, one run per function (--jobs).

Writes into the output directory: runs.csv (one row per run: class, method,
function, solved_at, budget, evaluations, best_value), summary.csv and
summary.md (per class and method: solved count, mean, median and maximum
trials to solve over the solved functions) and operating-CLASS.png (the
operating characteristic of each class). The summary is printed as well.

pelvaro's trial count is the trial number on a one-level run. On a nested
run the log holds the top level's trials only, so the count is the
evaluations up to the end of the first child search whose best point passes
the test: an upper bound of the true count.
"""

import argparse
import concurrent.futures
import csv
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

import pelvaro_io as io
import plot_operating

CLASSES = ["grishagin"] + ["gkls-%dd-%s" % (n, k) for n in (2, 3, 4, 5)
                           for k in ("simple", "hard")]
DEFAULT_PEERS = "GN_DIRECT,GN_DIRECT_L,GN_CRS2_LM,GN_ESCH"
COLUMNS = plot_operating.COLUMNS

# What OpenMPI needs on a small or shared machine (as tools/env.sh sets).
MPI_ENV = {
    "OMPI_MCA_rmaps_base_oversubscribe": "1",
    "OMPI_MCA_mpi_yield_when_idle": "1",
    "OMPI_MCA_hwloc_base_binding_policy": "none",
    "OMPI_MCA_btl": "self,vader",
}
if os.geteuid() == 0:
    MPI_ENV.update(OMPI_ALLOW_RUN_AS_ROOT="1",
                   OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")


def dimension_of(klass):
    return 2 if klass == "grishagin" else int(klass.split("-")[1][0])


def parse_functions(text):
    """"1-100", "1,5,7-9" -> sorted list of function numbers in 1..100."""
    numbers = set()
    try:
        for part in text.split(","):
            if "-" in part:
                a, b = (int(v) for v in part.split("-"))
                numbers.update(range(a, b + 1))
            else:
                numbers.add(int(part))
    except ValueError:
        raise io.ToolError("functions %r are not like 1-100 or 1,5,7-9" % text)
    if not numbers or min(numbers) < 1 or max(numbers) > 100:
        raise io.ToolError("functions must lie in 1..100")
    return sorted(numbers)


def run_pelvaro(a, klass, k, workdir):
    """One pelvaro search of klass:k; returns its runs.csv row."""
    n = dimension_of(klass)
    name = "%s:%d" % (klass, k)
    rundir = os.path.abspath(
        tempfile.mkdtemp(prefix="%s-%d-" % (klass, k), dir=workdir))
    log, result = os.path.join(rundir, "trials.csv"), \
        os.path.join(rundir, "result.json")
    # The budget counts evaluations; the iteration count starts at 1, so a
    # one-level search of B + 1 iterations makes B trials.
    args = ["-Problem", name, "-Dimension", str(n), "-DimInTaskLevel",
            "%d_" % n, "-MaxNumOfPoints", "%d_" % (a.budget + 1),
            "-Eps", "%g_" % a.eps]
    if a.data_dir:
        args += ["-DataDir", a.data_dir]
    args += shlex.split(a.pelvaro_args) + ["-TrialLog", log,
                                            "-Result", result]
    command = [a.pelvaro] + args
    if a.processes > 1 or a.mpiexec_always:
        command = [a.mpiexec, "-n", str(a.processes)] + command
    env = dict(os.environ, **MPI_ENV)
    console = os.path.join(rundir, "console.txt")
    for attempt in (1, 2):
        try:
            with open(console, "w") as out:
                run = subprocess.run(command, cwd=rundir, stdout=out,
                                     stderr=subprocess.STDOUT, env=env,
                                     timeout=a.timeout)
        except subprocess.TimeoutExpired:
            raise io.ToolError("pelvaro on %s took more than %d s"
                               % (name, a.timeout))
        with open(console) as f:
            tail = f.read()[-600:].strip()
        # A job that never reached the program (the launcher failed on a
        # loaded machine) is started once more; the search is deterministic,
        # so a second start gives the same trials. Errors of the program
        # itself carry its report and are not retried.
        if run.returncode == 0 or "EXCEPTION" in tail or attempt == 2:
            break
        print("classbench.py: pelvaro on %s did not start (status %d), "
              "starting it again:\n%s" % (name, run.returncode, tail),
              file=sys.stderr)
    if run.returncode != 0:
        raise io.ToolError("pelvaro on %s failed (status %d), its run "
                           "directory is %s:\n%s"
                           % (name, run.returncode, rundir, tail))
    trials = io.read_trial_log(log)
    doc = io.read_result(result)
    evaluator = [a.evaluator, "-Problem", name, "-Dimension", str(n),
                 "-Print", "box" if a.criterion == "box" else "solved"]
    if a.data_dir:
        evaluator += ["-DataDir", a.data_dir]
    verdicts = io.evaluate(evaluator, trials["y"]) if trials["y"] else []
    solved_at = ""
    for verdict, evaluations in zip(verdicts, trials["evaluations"]):
        if verdict == 1:
            if evaluations <= a.budget:
                solved_at = str(evaluations)
            break
    if not a.keep:
        shutil.rmtree(rundir, ignore_errors=True)
    best = doc["best"]["value"]
    return {"class": klass, "method": "pelvaro", "function": k,
            "solved_at": solved_at, "budget": a.budget,
            "evaluations": doc["trials"],
            "best_value": "" if best is None else repr(best)}


def run_peers(a, klass, k):
    """The NLopt peers on klass:k; returns their runs.csv rows."""
    command = [a.peers_program, "-Problem", "%s:%d" % (klass, k),
               "-Budget", str(a.budget), "-Algorithms", a.peers,
               "-Criterion", a.criterion, "-Seed", str(a.seed)]
    if a.data_dir:
        command += ["-DataDir", a.data_dir]
    try:
        run = subprocess.run(command, capture_output=True, text=True,
                             timeout=a.timeout)
    except subprocess.TimeoutExpired:
        raise io.ToolError("the peers on %s:%d took more than %d s"
                           % (klass, k, a.timeout))
    if run.returncode != 0:
        raise io.ToolError("the peers on %s:%d failed: %s"
                           % (klass, k, run.stderr.strip()))
    rows = []
    for line in run.stdout.strip().split("\n"):
        fields = line.split(",")
        if len(fields) != len(COLUMNS):
            raise io.ToolError("the peers printed %r" % line)
        row = dict(zip(COLUMNS, fields))
        row["function"] = int(row["function"])
        rows.append(row)
    return rows


def summarize(rows, klass, methods):
    """Per method of klass: dict of solved count, runs and trial figures."""
    out = []
    for m in methods:
        mine = [r for r in rows if r["class"] == klass and r["method"] == m]
        if not mine:
            continue
        solved = [int(r["solved_at"]) for r in mine if r["solved_at"] != ""]
        out.append({
            "class": klass, "method": m, "runs": len(mine),
            "solved": len(solved), "budget": int(mine[0]["budget"]),
            "mean": statistics.mean(solved) if solved else None,
            "median": statistics.median(solved) if solved else None,
            "max": max(solved) if solved else None})
    return out


def markdown(summary, criterion_text):
    def cell(v, digits="%.1f"):
        return "-" if v is None else digits % v
    lines = []
    for klass in dict.fromkeys(s["class"] for s in summary):
        mine = [s for s in summary if s["class"] == klass]
        lines.append("### %s (budget %d evaluations, %s)\n"
                     % (klass, mine[0]["budget"], criterion_text(klass)))
        lines.append("| method | solved | mean trials | median | max trials |")
        lines.append("|---|---|---|---|---|")
        for s in mine:
            lines.append("| %s | %d/%d | %s | %s | %s |"
                         % (s["method"], s["solved"], s["runs"],
                            cell(s["mean"]), cell(s["median"], "%g"),
                            cell(s["max"], "%d")))
        lines.append("")
    return "\n".join(lines)


def criterion_text(criterion):
    def text(klass):
        if criterion == "box":
            return "solved: Delta-box of the class around x*"
        width = "0.01" if klass == "grishagin" else "0.02"
        return "solved: first trial with |y - x*|_inf <= %s" % width
    return text


def find_program(given, build, name):
    # Absolute, since every run starts in a directory of its own; a bare
    # name is left to the PATH.
    if given:
        return os.path.abspath(given) if os.sep in given else given
    for place in ([os.path.join(build, name),
                   os.path.join(build, "bench", "classes", name)]
                  if build else []):
        if os.access(place, os.X_OK):
            return os.path.abspath(place)
    found = io.installed_program(name) or shutil.which(name)
    if found:
        return found
    raise io.ToolError("%s is not found: give --build or --%s"
                       % (name, name.replace("pelvaro-", "").replace(
                           "nlopt-peers", "peers-program")))


def main():
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    p.add_argument("--class", dest="classes", action="append", required=True,
                   choices=CLASSES, help="test class (repeat for several)")
    p.add_argument("--budget", type=int, required=True,
                   help="objective evaluations per run")
    p.add_argument("-o", "--output", required=True, help="output directory")
    p.add_argument("--functions", default="1-100",
                   help="functions of each class (1-100)")
    p.add_argument("--pelvaro-args", default="",
                   help="further pelvaro options, e.g. \"-r 3 -m 12\"; they "
                        "come last and so win over the runner's own")
    p.add_argument("--eps", type=float, default=1e-7,
                   help="pelvaro's accuracy (small, so that the budget "
                        "rules; 1e-7)")
    p.add_argument("--processes", type=int, default=1,
                   help="ranks of one pelvaro run (a tree in --pelvaro-args)")
    p.add_argument("--peers", default=DEFAULT_PEERS,
                   help="NLopt methods, comma-separated, or none (%s)"
                        % DEFAULT_PEERS)
    p.add_argument("--criterion", choices=["inf", "box"], default="inf",
                   help="success test: the class's infinity-norm vicinity "
                        "(inf) or the GKLS Delta-box (box)")
    p.add_argument("--seed", type=int, default=1,
                   help="seed of the stochastic peers (function K uses "
                        "seed + K)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                   help="runs at the same time")
    p.add_argument("--build", help="build directory holding the programs")
    p.add_argument("--pelvaro", help="path of pelvaro")
    p.add_argument("--evaluator", help="path of pelvaro-eval")
    p.add_argument("--peers-program", help="path of pelvaro-nlopt-peers")
    p.add_argument("--mpiexec", default="mpiexec", help="MPI launcher")
    p.add_argument("--mpiexec-always", action="store_true",
                   help="start one-process runs under the launcher too")
    p.add_argument("--data-dir", help="test-class data directory")
    p.add_argument("--timeout", type=int, default=1800,
                   help="seconds one run may take")
    p.add_argument("--keep", action="store_true",
                   help="keep each pelvaro run's directory (trial log, "
                        "result)")
    a = p.parse_args()

    if a.budget < 1 or a.jobs < 1 or a.processes < 1:
        raise io.ToolError("--budget, --jobs and --processes must be positive")
    if a.criterion == "box" and "grishagin" in a.classes:
        raise io.ToolError("the Delta-box test exists for the GKLS classes "
                           "only")
    functions = parse_functions(a.functions)
    if a.data_dir:
        a.data_dir = os.path.abspath(a.data_dir)
    a.pelvaro = find_program(a.pelvaro, a.build, "pelvaro")
    a.evaluator = find_program(a.evaluator, a.build, "pelvaro-eval")
    peers = [] if a.peers == "none" else a.peers.split(",")
    if peers:
        a.peers_program = find_program(a.peers_program, a.build,
                                       "pelvaro-nlopt-peers")
    os.makedirs(a.output, exist_ok=True)
    workdir = os.path.abspath(tempfile.mkdtemp(prefix="runs-", dir=a.output))

    rows = []
    try:
        # Processes, not threads: reading a long trial log is Python work
        # that threads would do one at a time.
        with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
            jobs = []
            for klass in a.classes:
                for k in functions:
                    jobs.append(pool.submit(run_pelvaro, a, klass, k,
                                            workdir))
                    if peers:
                        jobs.append(pool.submit(run_peers, a, klass, k))
            try:
                for job in concurrent.futures.as_completed(jobs):
                    got = job.result()
                    rows.extend(got if isinstance(got, list) else [got])
            except BaseException:
                for job in jobs:
                    job.cancel()
                raise
    finally:
        # The run directories go on failure too, unless they were asked for.
        if not a.keep:
            shutil.rmtree(workdir, ignore_errors=True)

    methods = ["pelvaro"] + peers
    order = {m: i for i, m in enumerate(methods)}
    rows.sort(key=lambda r: (a.classes.index(r["class"]), order[r["method"]],
                             r["function"]))
    with open(os.path.join(a.output, "runs.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=COLUMNS, lineterminator="\n")
        w.writeheader()
        w.writerows(rows)

    summary = []
    for klass in a.classes:
        summary += summarize(rows, klass, methods)
    with open(os.path.join(a.output, "summary.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=["class", "method", "runs", "solved",
                                          "budget", "mean", "median", "max"],
                           lineterminator="\n")
        w.writeheader()
        w.writerows(summary)
    header = "pelvaro %s\n\n" % (a.pelvaro_args or "(defaults)")
    text = header + markdown(summary, criterion_text(a.criterion))
    with open(os.path.join(a.output, "summary.md"), "w") as f:
        f.write(text)

    for klass in a.classes:
        mine = [dict(r, budget=int(r["budget"]),
                     solved_at=int(r["solved_at"]) if r["solved_at"] else None)
                for r in rows if r["class"] == klass]
        plot_operating.plot(mine, os.path.join(a.output,
                                               "operating-%s.png" % klass),
                            (900, 600), "operating characteristic: %s"
                            % klass)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
