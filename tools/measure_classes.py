#!/usr/bin/python3
"""Runs pelvaro on every function of the test classes and reports, per class,
how many functions the search solved and how many trials it spent.

One-level runs on one process with the default method parameters (r 2.3,
m 10, Eps 0.01, budget 7,000,000), -Dimension and -DimInTaskLevel set to the
class's dimension. The program reports only its best point, so "solved"
here means: the final best point lies in the class's vicinity of the known
global minimizer (pelvaro-eval -Print solved: infinity-norm 0.01 for
Grishagin, 0.02 for GKLS); for GKLS the Delta-box verdict is given beside it.
Trials are the report's NumberOfTrials.

  tools/measure_classes.py BUILD_DIR [--classes grishagin,gkls-2d-simple,...]
                           [--functions 1-100] [--jobs N] [--details FILE]
                           [--extra "-r 3.5 -Eps 0.001_"]

BUILD_DIR holds the pelvaro and pelvaro-eval programs (e.g. build/). Runs go
in parallel, each in a scratch directory of its own.
"""

import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile

CLASSES = ["grishagin", "gkls-2d-simple", "gkls-2d-hard", "gkls-3d-simple",
           "gkls-3d-hard"]

# What tools/env.sh sets: OpenMPI on small or shared machines, as root.
MPI_ENV = {
    "OMPI_MCA_rmaps_base_oversubscribe": "1",
    "OMPI_MCA_mpi_yield_when_idle": "1",
    "OMPI_MCA_hwloc_base_binding_policy": "none",
    "OMPI_MCA_btl": "self,vader",
    "OMPI_ALLOW_RUN_AS_ROOT": "1",
    "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
}


def dimension(name):
    if name == "grishagin":
        return 2
    match = re.fullmatch(r"gkls-([2-5])d-(simple|hard)", name)
    if not match:
        raise SystemExit("unknown class " + name)
    return int(match.group(1))


def verdict(build, problem, point, mode):
    result = subprocess.run(
        [os.path.join(build, "pelvaro-eval"), "-Problem", problem, "-Print",
         mode], input=",".join(point) + "\n", capture_output=True, text=True,
        check=True)
    return result.stdout.strip() == "1"


def run_one(build, name, number, extra):
    problem = "%s:%d" % (name, number)
    n = dimension(name)
    with tempfile.TemporaryDirectory(prefix="pelvaro-measure-") as work:
        result = subprocess.run(
            ["mpiexec", "-n", "1", os.path.join(build, "pelvaro"), "-Problem",
             problem, "-Dimension", str(n), "-DimInTaskLevel", "%d_" % n]
            + extra,
            cwd=work, capture_output=True, text=True, timeout=600,
            env=dict(os.environ, **MPI_ENV))
    if result.returncode != 0:
        raise RuntimeError("%s: status %d\n%s%s" % (
            problem, result.returncode, result.stdout[-2000:], result.stderr))
    out = result.stdout
    point = re.findall(r"x\[\d\] = (\S+) \n", out)
    trials = int(re.search(r"NumberOfTrials = (\d+)", out).group(1))
    value = float(re.search(r"\nmin = (\S+) \n", out).group(1))
    if len(point) != n:
        raise RuntimeError("%s: no point in the report\n%s" % (problem, out))
    solved = verdict(build, problem, point, "solved")
    box = verdict(build, problem, point, "box") if name != "grishagin" else None
    return {"problem": problem, "class": name, "trials": trials,
            "value": value, "point": point, "solved": solved, "box": box}


def numbers(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--classes", default=",".join(CLASSES))
    parser.add_argument("--functions", default="1-100")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--details", help="write one line per run here")
    parser.add_argument("--extra", default="",
                        help="further pelvaro options, e.g. \"-r 3.5\"")
    args = parser.parse_args()

    classes = args.classes.split(",")
    for name in classes:
        dimension(name)
    tasks = [(name, k) for name in classes for k in numbers(args.functions)]
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_one, args.build, name, k,
                               args.extra.split())
                   for name, k in tasks]
        for future in futures:
            results.append(future.result())

    if args.details:
        with open(args.details, "w") as details:
            for r in results:
                details.write("%s trials %d min %.6f point %s solved %d%s\n" % (
                    r["problem"], r["trials"], r["value"], ",".join(r["point"]),
                    r["solved"], "" if r["box"] is None else
                    " box %d" % r["box"]))

    print("%-16s %9s %8s %12s %12s %10s" % (
        "class", "functions", "solved", "mean trials", "max trials", "Delta-box"))
    for name in classes:
        rows = [r for r in results if r["class"] == name]
        solved = sum(r["solved"] for r in rows)
        box = ("%d" % sum(r["box"] for r in rows)) if name != "grishagin" else "-"
        trials = [r["trials"] for r in rows]
        print("%-16s %9d %8d %12.1f %12d %10s" % (
            name, len(rows), solved, statistics.mean(trials), max(trials), box))
    return 0


if __name__ == "__main__":
    sys.exit(main())
