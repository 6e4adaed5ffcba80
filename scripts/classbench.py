#!/usr/bin/python3
"""Runs pelvaro and NLopt's global methods over whole test classes, side by
side, and tabulates the trials each needed to solve each function; with
--final-point, runs pelvaro alone to its own stop and counts the functions
whose final best point is solved.

    scripts/classbench.py --build BUILD --class grishagin \\
        --class gkls-2d-simple --budget 10000 --jobs 15 -o bench-out
    scripts/classbench.py --final-point --build BUILD --class grishagin \\
        --class gkls-2d-simple -o final-out

For every function K of a class, pelvaro searches the problem NAME:K on one
process (or on --processes ranks with a tree given in --pelvaro-args) with
the trial log on; the number of the first trial that passes the class's
success test (pelvaro-eval -Print solved, -Print box with --criterion box,
or with --criterion value a trial value f with f - f* < 1e-4, f* = -1 on
the GKLS classes) is the trials to solve. The peers run on the same
functions with the same success test and the same budget of objective
evaluations: NLopt's methods through pelvaro-nlopt-peers, and SciPy's
direct (scipy-direct in --peers: scipy.optimize.direct with its defaults,
locally biased, and maxfun = maxiter = the budget, vol_tol = len_tol = 0;
with --criterion value also f_min = f*, f_min_rtol = 0.5e-4 / |f*|, so that
it ends soon after a success instead of spending the budget) on the
functions of pelvaro's Python module (pelvaro.problems, from BUILD/python
with --build). --peers-only leaves pelvaro out (the classes of more
coordinates than a run takes). Functions run in parallel, one run per
function (--jobs).

The GKLS classes of 6, 8 and 10 coordinates (generated; see
docs/objectives.md) have a budget of their own, 50,000 N evaluations, the
one used for ten variables in the literature: --budget may be left out
when only such classes are asked for. Their default peers are GN_DIRECT_L,
GN_ORIG_DIRECT_L and scipy-direct; they have no Delta-box test.

With --protocol literature each class gets the success test and the budget
of the published comparisons on these classes (the GKLS classes of
Gaviano, Kvasov, Lera and Sergeyev, ACM TOMS 2003; the Delta-box of Sergeyev
and Kvasov, SIAM J. Optim. 2006): the infinity-norm vicinity (0.01 on
Grishagin, 0.02 on GKLS 2-D and 3-D) and the Delta-box on GKLS 4-D and 5-D,
with the trial limits of LITERATURE_BUDGETS, and on the classes of 6 to 10
coordinates f - f* < 1e-4 within 50,000 N; --budget and --criterion are
refused there. The default, --protocol strict, is one --budget and one
--criterion for every class.

Writes into the output directory: runs.csv (one row per run: class, method,
function, solved_at, budget, evaluations, best_value), summary.csv and
summary.md (per class and method: solved count, mean, median and maximum
trials to solve over the solved functions) and operating-CLASS.png (the
operating characteristic of each class; drawn with matplotlib, Debian's
python3-matplotlib, and skipped with a note in an interpreter without it).
The summary is printed as well.

pelvaro's trial count is the trial number on a one-level run. On a tree
(-NumOfTaskLevels, -DimInTaskLevel and -ChildInProcLevel in --pelvaro-args)
the budget B, which counts the evaluations of the whole run, is split over
the levels by their share of the coordinates: each search of a level of d
of the N coordinates makes about T trials, T the smallest whole number with
T^N >= B^d, so that the levels' trials multiply to B or just above it (B
400 on 1_1_: 20 and 20; B 1000 on 2_1_: 100 and 10). A process with C
children makes C trials an iteration (a last-level one with W workers W +
1), so its level's -MaxNumOfPoints is ceil(T / C) + 1 (-ChildInProcLevel
3_0_ with B 1000 on 2_1_: 35_11_). The accuracy --eps is every level's
-Eps: a level measures it in the scale of its own coordinates (the d-th
root of a curve interval), so one value means the same on every level. A
-MaxNumOfPoints or -Eps in --pelvaro-args replaces the runner's list; the
budget then caps the count but not the run's evaluations. On a nested run
the log holds the top level's trials only, so the count is the evaluations
up to the end of the first child search whose best point passes the test:
an upper bound of the true count.

With --final-point, pelvaro runs with its default method parameters and
stopping rule (r 2.3, m 10, Eps 0.01, at most 7,000,000 points), changed
only by --pelvaro-args, and no trial log: a function counts as solved when
the final best point of the result passes pelvaro-eval -Print solved, and
for the GKLS classes the Delta-box verdict (-Print box) is counted beside
it. Trials are the result's trial count (the report's NumberOfTrials).
Writes final.csv (one row per run: class, function, trials, best_value,
point, solved, box) and final.txt (per class: functions, solved, mean and
maximum trials, Delta-box), which is printed as well. --budget, --eps,
--criterion and the peers' options are refused there.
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
# The generated classes beyond five coordinates: their own budget (also
# without --budget) and peers.
BEYOND_FIVE = ["gkls-%dd-%s" % (n, k) for n in (6, 8, 10)
               for k in ("simple", "hard")]
CLASSES += BEYOND_FIVE
BEYOND_FIVE_BUDGETS = {klass: 50000 * int(klass.split("-")[1][:-1])
                       for klass in BEYOND_FIVE}
BEYOND_FIVE_PEERS = "GN_DIRECT_L,GN_ORIG_DIRECT_L,scipy-direct"
# The value test: a trial value f with f - f* below this.
VALUE_TOLERANCE = 1e-4
# f* of every GKLS class.
GKLS_MINIMUM = -1.0
SCIPY_PEER = "scipy-direct"
# The literature's trial limit of each class (--protocol literature).
LITERATURE_BUDGETS = {
    "grishagin": 5000, "gkls-2d-simple": 8000, "gkls-2d-hard": 9000,
    "gkls-3d-simple": 15000, "gkls-3d-hard": 25000,
    "gkls-4d-simple": 150000, "gkls-4d-hard": 250000,
    "gkls-5d-simple": 350000, "gkls-5d-hard": 600000,
    **BEYOND_FIVE_BUDGETS}
DEFAULT_PEERS = "GN_DIRECT,GN_DIRECT_L,GN_CRS2_LM,GN_ESCH"
COLUMNS = plot_operating.COLUMNS
FINAL_COLUMNS = ["class", "function", "trials", "best_value", "point",
                 "solved", "box"]


def dimension_of(klass):
    # gkls-<N>d-<kind>
    return 2 if klass == "grishagin" else int(klass.split("-")[1][:-1])


def budget_of(a, klass):
    """Objective evaluations of one run of klass."""
    if a.protocol == "literature":
        return LITERATURE_BUDGETS[klass]
    return a.budget if a.budget is not None else BEYOND_FIVE_BUDGETS[klass]


def criterion_of(a, klass):
    """The success test of klass: inf, box or value."""
    if a.protocol == "literature":
        if klass in BEYOND_FIVE:
            return "value"
        return "box" if dimension_of(klass) >= 4 else "inf"
    return a.criterion


def peers_of(a, klass):
    """The peers run on klass: --peers, else the class's default."""
    if a.peers is not None:
        names = a.peers
    else:
        names = BEYOND_FIVE_PEERS if klass in BEYOND_FIVE else DEFAULT_PEERS
    return [] if names == "none" else names.split(",")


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


def problem_args(a, klass, k):
    """The options naming the problem klass:k, for pelvaro and pelvaro-eval
    alike."""
    args = ["-Problem", "%s:%d" % (klass, k), "-Dimension",
            str(dimension_of(klass))]
    if a.data_dir:
        args += ["-DataDir", a.data_dir]
    return args


def level_lists(a, lists):
    """The runner's per-level list options, (name, value) pairs, as
    arguments, less those that --pelvaro-args gives itself. pelvaro checks
    every occurrence of a list against the final level count, so the lists
    of a tree must replace the runner's one-level lists, not follow them."""
    given = set(shlex.split(a.pelvaro_args))
    return [v for name, value in lists if name not in given
            for v in (name, value)]


def tree_levels(a, n):
    """The levels of the run as (coordinates, trials per iteration) pairs:
    those of the tree that --pelvaro-args gives (its last -NumOfTaskLevels,
    -DimInTaskLevel, -ChildInProcLevel and -Workers, as pelvaro reads
    them), else all n coordinates on one level of one trial an
    iteration."""
    words = shlex.split(a.pelvaro_args)
    given = dict(zip(words[0::2], words[1::2]))

    def listed(name):
        # pelvaro's lists end every value with an underscore.
        return [int(v) for v in given[name].split("_")[:-1]]
    try:
        levels = int(given.get("-NumOfTaskLevels", "1"))
        if levels == 1:
            return [(n, 1)]
        dims = listed("-DimInTaskLevel")
        children = listed("-ChildInProcLevel")
        workers = int(given.get("-Workers", "0"))
    except KeyError as e:
        raise io.ToolError("a tree in --pelvaro-args needs its %s" % e.args[0])
    except ValueError:
        raise io.ToolError("the tree in --pelvaro-args is not read: %r"
                           % a.pelvaro_args)
    if len(dims) != levels or min(dims) < 1 or sum(dims) != n \
            or len(children) != levels or min(children[:-1]) < 1:
        raise io.ToolError("--pelvaro-args: not a tree of %d levels over %d "
                           "coordinates: %r" % (levels, n, a.pelvaro_args))
    # A process with C children makes C trials an iteration, a last-level
    # process with W workers W + 1.
    return list(zip(dims, children[:-1] + [workers + 1]))


def level_iterations(budget, levels):
    """-MaxNumOfPoints of each level for a whole-run budget: a level of d of
    the N coordinates gets T trials a search, the smallest T with
    T^N >= budget^d (exact, in whole numbers), so that the levels' trials
    multiply to at least the budget; that is ceil(T / P) iterations of P
    trials, and one more, since the iteration count starts at 1."""
    n = sum(d for d, _ in levels)
    limits = []
    for d, per_iteration in levels:
        whole = budget ** d
        t = max(1, round(budget ** (d / n)))
        while t ** n < whole:
            t += 1
        while t > 1 and (t - 1) ** n >= whole:
            t -= 1
        limits.append(-(-t // per_iteration) + 1)
    return limits


def new_rundir(workdir, klass, k):
    # Each run has a directory of its own: pelvaro writes its state file
    # into the current directory.
    return os.path.abspath(
        tempfile.mkdtemp(prefix="%s-%d-" % (klass, k), dir=workdir))


def launch(a, klass, k, rundir, args):
    """Runs pelvaro with args in rundir; raises ToolError when it fails."""
    name = "%s:%d" % (klass, k)
    command = [a.pelvaro] + args
    if a.processes > 1 or a.mpiexec_always:
        command = [a.mpiexec, "-n", str(a.processes)] + command
    console = os.path.join(rundir, "console.txt")
    for attempt in (1, 2):
        try:
            with open(console, "w") as out:
                run = subprocess.run(command, cwd=rundir, stdout=out,
                                     stderr=subprocess.STDOUT, env=a.mpi_env,
                                     timeout=a.timeout)
        except subprocess.TimeoutExpired:
            raise io.ToolError("pelvaro on %s took more than %d s"
                               % (name, a.timeout))
        with open(console) as f:
            text = f.read()
        tail = text[-600:].strip()
        # A job that never reached the program (the launcher failed on a
        # loaded machine) is started once more; the search is deterministic,
        # so a second start gives the same trials. Errors of the program
        # itself carry its report, which the launcher's own abort message
        # may follow, and are not retried.
        if run.returncode == 0 or "EXCEPTION" in text or attempt == 2:
            break
        print("classbench.py: pelvaro on %s did not start (status %d), "
              "starting it again:\n%s" % (name, run.returncode, tail),
              file=sys.stderr)
    if run.returncode != 0:
        raise io.ToolError("pelvaro on %s failed (status %d), %s:\n%s"
                           % (name, run.returncode,
                              "its run directory is " + rundir if a.keep
                              else "--keep keeps its run directory", tail))


def verdicts(a, klass, k, test, points):
    """pelvaro-eval -Print test (solved or box) on points of klass:k: one
    bool per point."""
    if not points:
        return []
    command = [a.evaluator] + problem_args(a, klass, k) + ["-Print", test]
    return [v == 1 for v in io.evaluate(command, points)]


def run_pelvaro(a, klass, k, workdir):
    """One pelvaro search of klass:k; returns its runs.csv row."""
    n = dimension_of(klass)
    rundir = new_rundir(workdir, klass, k)
    log, result = os.path.join(rundir, "trials.csv"), \
        os.path.join(rundir, "result.json")
    # The budget counts evaluations; on one level B + 1 iterations make B
    # trials.
    levels = tree_levels(a, n)
    args = problem_args(a, klass, k) + level_lists(a, [
        ("-DimInTaskLevel", "%d_" % n),
        ("-MaxNumOfPoints", "".join(
            "%d_" % m for m in level_iterations(budget_of(a, klass), levels))),
        ("-Eps", "%g_" % a.eps * len(levels))])
    launch(a, klass, k, rundir, args + shlex.split(a.pelvaro_args)
           + ["-TrialLog", log, "-Result", result])
    trials = io.read_trial_log(log)
    doc = io.read_result(result)
    criterion = criterion_of(a, klass)
    if criterion == "value":
        passes = [v - GKLS_MINIMUM < VALUE_TOLERANCE for v in trials["value"]]
    else:
        passes = verdicts(a, klass, k, "box" if criterion == "box"
                          else "solved", trials["y"])
    solved_at = ""
    for passed, evaluations in zip(passes, trials["evaluations"]):
        if passed:
            if evaluations <= budget_of(a, klass):
                solved_at = str(evaluations)
            break
    if not a.keep:
        shutil.rmtree(rundir, ignore_errors=True)
    best = doc["best"]["value"]
    return {"class": klass, "method": "pelvaro", "function": k,
            "solved_at": solved_at, "budget": budget_of(a, klass),
            "evaluations": doc["trials"],
            "best_value": "" if best is None else repr(best)}


def run_final(a, klass, k, workdir):
    """One pelvaro search of klass:k to its own stop; returns its final.csv
    row, with the verdicts on the final best point as bools (box is None
    for a class without the Delta-box test)."""
    n = dimension_of(klass)
    rundir = new_rundir(workdir, klass, k)
    result = os.path.join(rundir, "result.json")
    launch(a, klass, k, rundir, problem_args(a, klass, k)
           + level_lists(a, [("-DimInTaskLevel", "%d_" % n)])
           + shlex.split(a.pelvaro_args) + ["-Result", result])
    doc = io.read_result(result)
    point = (doc.get("best") or {}).get("point")
    if not point or len(point) != n:
        raise io.ToolError("the result of %s:%d holds no best point of "
                           "dimension %d (run directory %s)"
                           % (klass, k, n, rundir))
    solved = verdicts(a, klass, k, "solved", [point])[0]
    box = verdicts(a, klass, k, "box", [point])[0] \
        if klass.startswith("gkls") else None
    if not a.keep:
        shutil.rmtree(rundir, ignore_errors=True)
    return {"class": klass, "function": k, "trials": doc["trials"],
            "best_value": repr(doc["best"]["value"]),
            "point": " ".join(repr(c) for c in point),
            "solved": solved, "box": box}


class _Solved(Exception):
    """Not raised: SciPy's direct goes on after an exception of the
    objective, so the wrapper only records the first success."""


def run_scipy(a, klass, k, workdir):
    """SciPy's direct on klass:k through pelvaro.problems; returns its
    runs.csv row."""
    import numpy as np
    import pelvaro
    from scipy.optimize import direct
    n = dimension_of(klass)
    kind = klass.split("-")[-1]
    problem = pelvaro.problems.grishagin(k, a.data_dir or "") \
        if klass == "grishagin" else \
        pelvaro.problems.gkls(n, kind, k, a.data_dir or "")
    budget = budget_of(a, klass)
    criterion = criterion_of(a, klass)
    if criterion == "value":
        def test(x, value):
            return value - GKLS_MINIMUM < VALUE_TOLERANCE
    elif criterion == "box":
        def test(x, value):
            return problem.solved_in_box(x)
    else:
        def test(x, value):
            return problem.solved(x)
    state = {"evaluations": 0, "first": None, "best": float("inf")}

    def objective(x):
        x = np.asarray(x, dtype=float)
        value = problem(x)
        state["evaluations"] += 1
        state["best"] = min(state["best"], value)
        if state["first"] is None and test(x, value):
            state["first"] = state["evaluations"]
        return value
    options = dict(maxfun=budget, maxiter=budget, vol_tol=0, len_tol=0)
    if criterion == "value":
        # Its own stop once within half the tolerance of f*, after the
        # success the wrapper has counted.
        options.update(f_min=GKLS_MINIMUM,
                       f_min_rtol=0.5 * VALUE_TOLERANCE / abs(GKLS_MINIMUM))
    direct(objective, problem.bounds, **options)
    first = state["first"]
    # It may overrun maxfun to end an iteration; those evaluations do not
    # solve.
    solved_at = str(first) if first is not None and first <= budget else ""
    return [{"class": klass, "method": SCIPY_PEER, "function": k,
             "solved_at": solved_at, "budget": budget,
             "evaluations": state["evaluations"],
             "best_value": repr(state["best"])}]


def run_peers(a, klass, k, workdir):
    """The peers of klass on klass:k, in workdir; returns their runs.csv
    rows."""
    peers = peers_of(a, klass)
    rows = run_scipy(a, klass, k, workdir) if SCIPY_PEER in peers else []
    nlopt = [p for p in peers if p != SCIPY_PEER]
    if not nlopt:
        return rows
    command = [a.peers_program, "-Problem", "%s:%d" % (klass, k),
               "-Budget", str(budget_of(a, klass)), "-Algorithms",
               ",".join(nlopt), "-Criterion", criterion_of(a, klass),
               "-Seed", str(a.seed)]
    if a.data_dir:
        command += ["-DataDir", a.data_dir]
    try:
        run = subprocess.run(command, cwd=workdir, capture_output=True,
                             text=True, timeout=a.timeout)
    except subprocess.TimeoutExpired:
        raise io.ToolError("the peers on %s:%d took more than %d s"
                           % (klass, k, a.timeout))
    if run.returncode != 0:
        raise io.ToolError("the peers on %s:%d failed: %s"
                           % (klass, k, run.stderr.strip()))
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


def criterion_text(a):
    def text(klass):
        if criterion_of(a, klass) == "box":
            return "solved: Delta-box of the class around x*"
        if criterion_of(a, klass) == "value":
            return "solved: first trial with f - f* < %g" % VALUE_TOLERANCE
        width = "0.01" if klass == "grishagin" else "0.02"
        return "solved: first trial with |y - x*|_inf <= %s" % width
    return text


def final_table(rows, classes):
    """Per class of the final-point runs: functions, solved, mean and max
    trials and, for GKLS, how many final points pass the Delta-box test."""
    lines = ["%-16s %9s %8s %12s %12s %10s" % (
        "class", "functions", "solved", "mean trials", "max trials",
        "Delta-box")]
    for klass in classes:
        mine = [r for r in rows if r["class"] == klass]
        trials = [r["trials"] for r in mine]
        boxes = [r["box"] for r in mine]
        box = "-" if None in boxes else "%d" % sum(boxes)
        lines.append("%-16s %9d %8d %12.1f %12d %10s" % (
            klass, len(mine), sum(r["solved"] for r in mine),
            statistics.mean(trials), max(trials), box))
    return "\n".join(lines) + "\n"


# The option that names each program's path.
PROGRAM_OPTIONS = {"pelvaro": "--pelvaro", "pelvaro-eval": "--evaluator",
                   "pelvaro-nlopt-peers": "--peers-program"}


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
    raise io.ToolError("%s is not found: give --build or %s"
                       % (name, PROGRAM_OPTIONS[name]))


# Options of the trials-to-solve runs only, with their defaults; --final-point
# refuses them rather than ignore them.
BENCH_DEFAULTS = {"protocol": "strict", "budget": None, "eps": 1e-7,
                  "peers": None, "criterion": "inf", "seed": 1,
                  "peers_program": None, "peers_only": False}


def parse_arguments():
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    p.add_argument("--class", dest="classes", action="append", required=True,
                   choices=CLASSES, metavar="CLASS",
                   help="test class, one of %s (repeat for several)"
                        % ", ".join(CLASSES))
    p.add_argument("--final-point", action="store_true",
                   help="run pelvaro alone to its own stop and count the "
                        "functions whose final best point is solved")
    p.add_argument("--budget", type=int,
                   help="objective evaluations per run (needed unless "
                        "--final-point); on a tree split over the levels "
                        "by their coordinates (see below)")
    p.add_argument("-o", "--output", required=True, help="output directory")
    p.add_argument("--functions", default="1-100",
                   help="functions of each class, e.g. 1-20 or 1,5,7-9 "
                        "(1-100)")
    p.add_argument("--pelvaro-args", default="",
                   help="further pelvaro options, e.g. \"-r 3 -m 12\"; they "
                        "win over the runner's own")
    p.add_argument("--eps", type=float,
                   help="pelvaro's accuracy, on every level of a tree "
                        "(small, so that the budget rules; 1e-7)")
    p.add_argument("--processes", type=int, default=1,
                   help="ranks of one pelvaro run (a tree in --pelvaro-args; "
                        "1)")
    p.add_argument("--peers",
                   help="NLopt methods and %s, comma-separated, or none (%s; "
                        "on the classes of 6 to 10 coordinates %s)"
                        % (SCIPY_PEER, DEFAULT_PEERS, BEYOND_FIVE_PEERS))
    p.add_argument("--peers-only", action="store_true", default=None,
                   help="run the peers alone, without pelvaro")
    p.add_argument("--protocol", choices=["strict", "literature"],
                   help="strict: one --budget and --criterion for all "
                        "classes (the default); literature: each class's "
                        "published test and trial limit")
    p.add_argument("--criterion", choices=["inf", "box", "value"],
                   help="success test: the class's infinity-norm vicinity "
                        "(inf, the default), the GKLS Delta-box (box) or a "
                        "value within 1e-4 of f* (value, GKLS only)")
    p.add_argument("--seed", type=int,
                   help="seed of the stochastic peers (function K uses "
                        "seed + K; 1)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                   help="runs at the same time (the number of cores)")
    p.add_argument("--build",
                   help="build directory holding pelvaro, pelvaro-eval and "
                        "pelvaro-nlopt-peers")
    p.add_argument("--pelvaro", help="path of pelvaro")
    p.add_argument("--evaluator", help="path of pelvaro-eval")
    p.add_argument("--peers-program", help="path of pelvaro-nlopt-peers")
    p.add_argument("--mpiexec", default="mpiexec",
                   help="MPI launcher (mpiexec)")
    p.add_argument("--mpiexec-always", action="store_true",
                   help="start one-process runs under the launcher too")
    p.add_argument("--data-dir", help="test-class data directory")
    p.add_argument("--timeout", type=int, default=1800,
                   help="seconds one run may take (1800)")
    p.add_argument("--keep", action="store_true",
                   help="keep each pelvaro run's directory (console "
                        "output, result, trial log if any)")
    a = p.parse_args()

    if a.final_point:
        given = ["--" + o.replace("_", "-") for o in BENCH_DEFAULTS
                 if getattr(a, o) is not None]
        if given:
            p.error("--final-point takes no %s: pelvaro runs alone, to its "
                    "own stop" % ", ".join(given))
    elif a.protocol == "literature":
        given = [o for o in ("budget", "criterion")
                 if getattr(a, o) is not None]
        if given:
            p.error("--protocol literature sets %s per class"
                    % " and ".join("--" + o for o in given))
    elif a.budget is None and any(c not in BEYOND_FIVE for c in a.classes):
        p.error("--budget is needed (unless --final-point or --protocol "
                "literature, or only classes of 6 to 10 coordinates)")
    # A class given twice would be run and counted twice.
    a.classes = list(dict.fromkeys(a.classes))
    for option, default in BENCH_DEFAULTS.items():
        if getattr(a, option) is None:
            setattr(a, option, default)
    if (a.budget is not None and a.budget < 1) or a.jobs < 1 \
            or a.processes < 1:
        raise io.ToolError("--budget, --jobs and --processes must be positive")
    if a.criterion == "box" and "grishagin" in a.classes:
        raise io.ToolError("the Delta-box test exists for the GKLS classes "
                           "only")
    if a.criterion == "box" and any(c in BEYOND_FIVE for c in a.classes):
        raise io.ToolError("the Delta-box test exists for the GKLS classes "
                           "of 2 to 5 coordinates only")
    if a.criterion == "value" and "grishagin" in a.classes:
        raise io.ToolError("the value test is for the GKLS classes (f* = -1) "
                           "only")
    # The levels of a tree, read before any run starts.
    if not a.final_point:
        for klass in a.classes:
            tree_levels(a, dimension_of(klass))
    return a


def run_all(a, tasks):
    """Runs tasks, (function, class, function number) triples, a.jobs at a
    time; each function is called as function(a, class, number, workdir)
    with a scratch directory under the output directory and gives a row or
    a list of rows. Returns all the rows."""
    os.makedirs(a.output, exist_ok=True)
    workdir = os.path.abspath(tempfile.mkdtemp(prefix="runs-", dir=a.output))
    rows = []
    try:
        # Processes, not threads: reading a long trial log is Python work
        # that threads would do one at a time.
        with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
            jobs = [pool.submit(run, a, klass, k, workdir)
                    for run, klass, k in tasks]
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
    return rows


def write_bench(a, rows, peers):
    """runs.csv, summary.csv, summary.md and the pictures of the
    trials-to-solve runs; returns the summary text."""
    methods = ([] if a.peers_only else ["pelvaro"]) + peers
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
    header = "peers only\n\n" if a.peers_only else \
        "pelvaro %s\n\n" % (a.pelvaro_args or "(defaults)")
    text = header + markdown(summary, criterion_text(a))
    with open(os.path.join(a.output, "summary.md"), "w") as f:
        f.write(text)

    # Drawing needs matplotlib, the tables do not: without it the tables are
    # still written, and main says why the pictures are missing.
    for klass in a.classes if io.has_matplotlib() else []:
        mine = [dict(r, budget=int(r["budget"]),
                     solved_at=int(r["solved_at"]) if r["solved_at"] else None)
                for r in rows if r["class"] == klass]
        plot_operating.plot(mine, os.path.join(a.output,
                                               "operating-%s.png" % klass),
                            (900, 600), "operating characteristic: %s"
                            % klass)
    return text


def write_final(a, rows):
    """final.csv and final.txt of the final-point runs; returns the text."""
    rows.sort(key=lambda r: (a.classes.index(r["class"]), r["function"]))
    with open(os.path.join(a.output, "final.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=FINAL_COLUMNS, lineterminator="\n")
        w.writeheader()
        for r in rows:
            w.writerow(dict(r, solved=int(r["solved"]),
                            box="" if r["box"] is None else int(r["box"])))
    text = "pelvaro %s, final best point\n\n" % (
        a.pelvaro_args or "(defaults)") + final_table(rows, a.classes)
    with open(os.path.join(a.output, "final.txt"), "w") as f:
        f.write(text)
    return text


def load_python_module(build):
    """Makes pelvaro's Python module importable, from BUILD/python when
    --build is given, for the SciPy peer's functions."""
    if build:
        sys.path.insert(0, os.path.join(os.path.abspath(build), "python"))
    try:
        import pelvaro  # noqa: F401
        import scipy.optimize  # noqa: F401
    except ImportError as e:
        raise io.ToolError("%s needs pelvaro's Python module and SciPy (%s): "
                           "give --build or put the module's folder on the "
                           "PYTHONPATH" % (SCIPY_PEER, e))


def main():
    a = parse_arguments()
    functions = parse_functions(a.functions)
    # Absolute paths, since every run starts in a scratch directory.
    if a.data_dir:
        a.data_dir = os.path.abspath(a.data_dir)
    if not a.peers_only:
        a.pelvaro = find_program(a.pelvaro, a.build, "pelvaro")
        a.evaluator = find_program(a.evaluator, a.build, "pelvaro-eval")
    # Every peer of any class, in the order first named.
    peers = [] if a.final_point else list(dict.fromkeys(
        p for klass in a.classes for p in peers_of(a, klass)))
    if any(p != SCIPY_PEER for p in peers):
        a.peers_program = find_program(a.peers_program, a.build,
                                       "pelvaro-nlopt-peers")
    if SCIPY_PEER in peers:
        load_python_module(a.build)
    if a.peers_only and not peers:
        raise io.ToolError("--peers-only needs a peer")
    a.mpi_env = io.mpi_environment()

    tasks = []
    for klass in a.classes:
        for k in functions:
            if not a.peers_only:
                tasks.append((run_final if a.final_point else run_pelvaro,
                              klass, k))
            if peers_of(a, klass) and not a.final_point:
                tasks.append((run_peers, klass, k))
    rows = run_all(a, tasks)
    print(write_final(a, rows) if a.final_point
          else write_bench(a, rows, peers))
    if not a.final_point and not io.has_matplotlib():
        print("classbench.py: tables written, operating-CLASS.png skipped: "
              "drawing %s (or draw them from runs.csv with plot_operating.py)"
              % io.matplotlib_missing(), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
