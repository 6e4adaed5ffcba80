"""The class runner's peers on the classes beyond five coordinates and with
the value test: its rows against the peers run here by hand (NLopt's
DIRECT-L through its Python binding, SciPy's direct), the budgets and tests
it gives each class, and its refusals."""

import argparse
import csv
import os
import subprocess
import sys

import nlopt
import numpy as np
import pytest
from scipy.optimize import direct

import pelvaro

SCRIPTS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts")
CLASSBENCH = os.path.join(SCRIPTS, "classbench.py")
sys.path.insert(0, SCRIPTS)
import classbench  # noqa: E402


def run_classbench(tmp_path, *args):
    return subprocess.run(
        [sys.executable, CLASSBENCH, "--build", os.environ["BUILD_DIR"],
         "-o", str(tmp_path / "out"), *args],
        capture_output=True, text=True, timeout=600)


def rows_of(tmp_path):
    with open(tmp_path / "out" / "runs.csv", newline="") as f:
        return list(csv.DictReader(f))


def first_hit(values, budget):
    """The number of the first value within 1e-4 of f* = -1, as text; ""
    when none within the budget is."""
    for i, v in enumerate(values[:budget]):
        if v + 1 < 1e-4:
            return str(i + 1)
    return ""


def nlopt_values(problem, budget):
    """NLopt's GN_DIRECT_L as pelvaro-nlopt-peers runs it: from the centre,
    no tolerances, maxeval the budget; every value it asks for."""
    values = []
    low, high = np.array(problem.bounds).T
    opt = nlopt.opt(nlopt.GN_DIRECT_L, problem.dimension)
    opt.set_lower_bounds(low)
    opt.set_upper_bounds(high)
    opt.set_maxeval(budget)
    opt.set_ftol_rel(0)
    opt.set_xtol_rel(0)

    def f(x, grad):
        values.append(problem(np.asarray(x)))
        return values[-1]
    opt.set_min_objective(f)
    try:
        opt.optimize((low + high) / 2)
    except nlopt.RoundoffLimited:
        pass
    return values


def scipy_values(problem, budget):
    values = []

    def f(x):
        values.append(problem(np.asarray(x)))
        return values[-1]
    direct(f, problem.bounds, maxfun=budget, maxiter=budget, vol_tol=0,
           len_tol=0, f_min=-1, f_min_rtol=0.5e-4)
    return values


# A class the peers solve within the budget on some functions, and two
# beyond five coordinates, which they do not on this budget.
@pytest.mark.parametrize("klass,n,kind,functions,budget", [
    ("gkls-2d-simple", 2, "simple", [1, 2, 3], 3000),
    ("gkls-6d-hard", 6, "hard", [1], 1500),
    ("gkls-10d-simple", 10, "simple", [2], 1500),
])
def test_peers_rows_are_the_peers_runs(tmp_path, klass, n, kind, functions,
                                       budget):
    done = run_classbench(
        tmp_path, "--class", klass, "--functions",
        ",".join(str(k) for k in functions), "--budget", str(budget),
        "--criterion", "value", "--peers-only", "--peers",
        "GN_DIRECT_L,scipy-direct", "--jobs", "2")
    assert done.returncode == 0, done.stderr
    assert "peers only" in done.stdout
    assert "solved: first trial with f - f* < 0.0001" in done.stdout
    rows = {(r["method"], int(r["function"])): r for r in rows_of(tmp_path)}
    assert sorted(rows) == sorted((m, k) for m in ("GN_DIRECT_L", "scipy-direct")
                                  for k in functions)
    for k in functions:
        problem = pelvaro.problems.gkls(n, kind, k)
        for method, values in (("GN_DIRECT_L", nlopt_values(problem, budget)),
                               ("scipy-direct", scipy_values(problem, budget))):
            row = rows[(method, k)]
            assert row["class"] == klass and int(row["budget"]) == budget
            assert row["solved_at"] == first_hit(values, budget), (method, k)
            if method == "scipy-direct":
                assert int(row["evaluations"]) == len(values)
                assert float(row["best_value"]) == min(values)
    if n == 2:
        # The check above has a success to compare.
        assert any(r["solved_at"] for r in rows.values())


# pelvaro's count under the value test: the first trial of its log whose
# value is within 1e-4 of f*, as the same search run here shows it. Two
# searches that pass it, and one whose best value, -0.99988, just misses.
@pytest.mark.parametrize("klass,n,k,budget", [("gkls-2d-simple", 2, 2, 3000),
                                              ("gkls-2d-simple", 2, 6, 3000),
                                              ("gkls-3d-simple", 3, 3, 3000)])
def test_pelvaro_row_under_the_value_test(tmp_path, run_program, klass, n, k,
                                          budget):
    done = run_classbench(tmp_path, "--class", klass, "--functions", str(k),
                          "--budget", str(budget), "--criterion", "value",
                          "--peers", "none", "--jobs", "1")
    assert done.returncode == 0, done.stderr
    [row] = rows_of(tmp_path)
    assert row["method"] == "pelvaro" and int(row["budget"]) == budget
    own = run_program(1, n, "-Problem", "%s:%d" % (klass, k), "-Dimension",
                      str(n), "-DimInTaskLevel", "%d_" % n, "-MaxNumOfPoints",
                      "%d_" % (budget + 1), "-Eps", "1e-07_")
    hits = [e for v, e in zip(own.values, own.evaluations) if v + 1 < 1e-4]
    assert row["solved_at"] == (str(hits[0]) if hits and hits[0] <= budget
                                else "")
    assert (row["solved_at"] != "") == (n == 2)
    assert int(row["evaluations"]) == own.evaluations[-1]


def test_each_class_gets_its_budget_test_and_peers():
    def options(**given):
        a = argparse.Namespace(protocol="strict", budget=None, criterion="inf",
                               peers=None)
        vars(a).update(given)
        return a
    for n in (6, 8, 10):
        for kind in ("simple", "hard"):
            klass = "gkls-%dd-%s" % (n, kind)
            assert classbench.dimension_of(klass) == n
            assert classbench.budget_of(options(), klass) == 50000 * n
            assert classbench.budget_of(options(budget=7), klass) == 7
            literature = options(protocol="literature")
            assert classbench.budget_of(literature, klass) == 50000 * n
            assert classbench.criterion_of(literature, klass) == "value"
            assert classbench.peers_of(options(), klass) == [
                "GN_DIRECT_L", "GN_ORIG_DIRECT_L", "scipy-direct"]
    assert classbench.dimension_of("gkls-5d-hard") == 5
    assert classbench.criterion_of(options(protocol="literature"),
                                   "gkls-5d-hard") == "box"
    assert classbench.peers_of(options(), "gkls-5d-hard") == [
        "GN_DIRECT", "GN_DIRECT_L", "GN_CRS2_LM", "GN_ESCH"]
    assert classbench.peers_of(options(peers="none"), "gkls-8d-hard") == []


@pytest.mark.parametrize("args,text", [
    (["--class", "gkls-6d-simple", "--criterion", "box"],
     "Delta-box test exists for the GKLS classes of 2 to 5"),
    (["--class", "grishagin", "--budget", "10", "--criterion", "value"],
     "value test is for the GKLS classes"),
    (["--class", "gkls-6d-simple", "--class", "gkls-5d-hard"],
     "--budget is needed"),
    (["--class", "gkls-6d-simple", "--peers-only", "--peers", "none"],
     "--peers-only needs a peer"),
    (["--class", "gkls-6d-simple", "--final-point", "--peers-only"],
     "--final-point takes no --peers-only"),
])
def test_refusals(tmp_path, args, text):
    done = run_classbench(tmp_path, *args)
    assert done.returncode == 2, done.stderr
    assert text in done.stderr
