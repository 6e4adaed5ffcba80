"""The classic DIRECT set's runner: the functions and their minima, the
criterion, the counting wrapper, and the runner end to end, its cells
checked against counts made here without the runner's wrapper."""

import contextlib
import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest
from scipy.optimize import direct, minimize

SCRIPTS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts")
SCRIPT = os.path.join(SCRIPTS, "classicbench.py")
sys.path.insert(0, SCRIPTS)

import classicbench as cb  # noqa: E402

FUNCTIONS = {f.key: f for f in cb.FUNCTIONS}
# Minimizers as counted independently of the runner's data.
MINIMIZERS = {"shekel5": 1, "shekel7": 1, "shekel10": 1, "hartman3": 1,
              "hartman6": 1, "branin": 3, "goldstein-price": 1, "camel": 2,
              "shubert": 18}


@pytest.mark.parametrize("key", sorted(MINIMIZERS))
def test_each_minimizer_gives_the_minimum_and_no_polish_goes_below(key):
    f = FUNCTIONS[key]
    assert len({tuple(np.round(m, 6)) for m in f.minimizers}) == MINIMIZERS[key]
    low = np.array([b[0] for b in f.bounds])
    high = np.array([b[1] for b in f.bounds])
    for x in f.minimizers:
        assert np.all(low <= x) and np.all(x <= high)
        assert f.f(x) == pytest.approx(f.fstar, rel=1e-9, abs=0)
        polished = minimize(f.f, x, method="Nelder-Mead",
                            options=dict(xatol=1e-12, fatol=1e-15, maxiter=20000))
        assert polished.fun >= f.fstar - 1e-12 * abs(f.fstar)
    # A point off the minimizers is worse: the minimum is not a plateau.
    assert f.f(f.minimizers[0] + 1e-3) > f.fstar


sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
import outside_set  # noqa: E402

# Values from the functions' textbook forms, away from the minimizers.
OUTSIDE_VALUES = {"rosenbrock2": ([0, 0], 1.0), "rosenbrock3": ([0, 0, 0], 2.0),
                  "levy2": ([1, -3], 1.0), "levy3": ([1, 1, 5], 1.0),
                  "rastrigin2": ([1, 1], 2.0), "rastrigin3": ([1, 0, 0], 1.0),
                  "griewank2": ([math.pi * 2, 0], 1 + (4 * math.pi ** 2) / 4000 - 1)}


@pytest.mark.parametrize("f", outside_set.OUTSIDE, ids=lambda f: f.key)
def test_the_functions_outside_the_set_have_their_minimum_and_values(f):
    assert f.fstar == 0
    for x in f.minimizers:
        assert all(b[0] <= v <= b[1] for v, b in zip(x, f.bounds))
        assert abs(f.f(x)) < 1e-12
        polished = minimize(f.f, x, method="Nelder-Mead",
                            options=dict(xatol=1e-12, fatol=1e-15))
        assert polished.fun >= -1e-12
    x, value = OUTSIDE_VALUES[f.key]
    assert f.f(np.array(x, dtype=float)) == pytest.approx(value, rel=1e-12,
                                                          abs=1e-12)


def test_the_set_s_boxes_and_hartman3_s_matrix():
    assert [(f.name, f.bounds) for f in cb.FUNCTIONS] == [
        ("Shekel 5", [(0, 10)] * 4), ("Shekel 7", [(0, 10)] * 4),
        ("Shekel 10", [(0, 10)] * 4), ("Hartman 3", [(0, 1)] * 3),
        ("Hartman 6", [(0, 1)] * 6), ("Branin", [(-5, 10), (0, 15)]),
        ("Goldstein-Price", [(-2, 2)] * 2), ("Six-hump camel", [(-3, 3), (-2, 2)]),
        ("Shubert", [(-10, 10)] * 2)]
    # With 0.03815 in the matrix the minimum is the often quoted one, below
    # the f* the runner measures against.
    p = cb.HARTMAN3_P.copy()
    p[3, 0] = 0.03815
    other = minimize(cb.hartman(cb.HARTMAN3_A, p),
                     FUNCTIONS["hartman3"].minimizers[0], method="Nelder-Mead",
                     options=dict(xatol=1e-12, fatol=1e-15))
    assert other.fun == pytest.approx(-3.86278214782076, rel=1e-10)


@pytest.mark.parametrize("value,fstar,hit", [
    (-10.1531, -10.153199679058231, True),     # 0.00098 %
    (-10.152, -10.153199679058231, False),     # 0.0118 %
    (3.0003003, 3.0, False),                   # 0.01001 %
    (3.0002997, 3.0, True),                    # 0.00999 %
    (0.39792, 0.39788735772973816, True),
    (0.39793, 0.39788735772973816, False),
    (0.99e-4, 0.0, True),
    (1e-4, 0.0, False),                        # f* = 0: f < 1e-4
])
def test_the_criterion_is_a_percent_error_below_a_hundredth(value, fstar, hit):
    assert cb.meets(value, fstar) is hit


def fixed_function(values, fstar):
    """A function whose k-th evaluation returns values[k]."""
    calls = iter(values)
    return cb.Function("t", "t", lambda x: next(calls), [(0, 1)], fstar, [[0.5]])


@pytest.mark.parametrize("stop_at_hit", [False, True])
def test_the_wrapper_counts_and_keeps_the_first_hit_and_the_best(stop_at_hit):
    values = [5.0, 1.0002, 1.00005, 1.2, 0.99995, 3.0]
    counter = cb.Counter(fixed_function(values, 1.0), stop_at_hit=stop_at_hit)
    calls = 0
    try:
        for _ in values:
            counter([0.5])
            calls += 1
    except cb.FirstHit:
        pass
    if stop_at_hit:
        assert (calls, counter.evaluations, counter.best) == (2, 3, 1.00005)
    else:
        assert (calls, counter.evaluations, counter.best) == (6, 6, 0.99995)
    assert counter.first_hit == 3


def run_script(tmp_path, *args):
    done = subprocess.run(
        [sys.executable, SCRIPT, "--build", os.environ["BUILD_DIR"], *args,
         "-o", str(tmp_path)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    with open(tmp_path / "table.md") as f:
        assert f.read().splitlines() == lines
    with open(tmp_path / "runs.json") as f:
        runs = json.load(f)["runs"]
    return lines, runs


def cells(lines, header):
    """The rows of the table under the given heading: {function: cells}."""
    at = lines.index(header)
    head = lines[at + 4]
    rows = {}
    for line in lines[at + 6:]:
        if not line.startswith("|"):
            break
        row = [c.strip() for c in line.strip("|").split("|")]
        rows[row[0]] = dict(zip([c.strip() for c in head.strip("|").split("|")][1:],
                                row[1:]))
    return rows


def first_hit_of(f, run):
    """Evaluations to the first value within 0.01 % of f*, counted here."""
    values = []

    def objective(x):
        values.append(f.f(x))
        return values[-1]

    run(objective)
    return next(k + 1 for k, v in enumerate(values)
                if 100 * (v - f.fstar) / abs(f.fstar) < 0.01)


SETTING = "method='adaptive', local_search=200, local_step=0.25"


def nlopt_run(f, budget):
    """GN_DIRECT_L on f with maxeval = budget, as a run of an objective."""
    import nlopt

    def run(objective):
        opt = nlopt.opt(nlopt.GN_DIRECT_L, f.dimension)
        opt.set_lower_bounds([b[0] for b in f.bounds])
        opt.set_upper_bounds([b[1] for b in f.bounds])
        opt.set_min_objective(lambda x, grad: objective(x))
        opt.set_maxeval(budget)
        opt.optimize([(a + b) / 2 for a, b in f.bounds])

    return run


def test_first_hit_cells_agree_with_direct_counts_and_hartman6_waits(tmp_path):
    import pelvaro
    budget = 600
    lines, runs = run_script(
        tmp_path, "--function", "branin,hartman6", "--method", "pelvaro,GN_DIRECT_L",
        "--pelvaro", SETTING, "--budget", str(budget), "--mode", "first-hit")
    rows = cells(lines, "## First hit")
    assert list(rows) == ["Branin", "Hartman 6"]
    f = FUNCTIONS["branin"]

    def run_pelvaro(objective):
        pelvaro.minimize(objective, f.bounds, method="adaptive", local_search=200,
                         local_step=0.25, eps=1e-9, max_evaluations=budget)

    nlopt_hit = first_hit_of(f, nlopt_run(f, budget))
    pelvaro_hit = first_hit_of(f, run_pelvaro)
    assert 1 < nlopt_hit <= budget and 1 < pelvaro_hit <= budget
    assert rows["Branin"] == {"pelvaro " + SETTING: "{:,}".format(pelvaro_hit),
                              "GN_DIRECT_L": "{:,}".format(nlopt_hit)}
    # The wrapper ends these searches at the first hit.
    branin = {r["method"]: r for r in runs if r["function"] == "Branin"}
    assert branin["GN_DIRECT_L"]["evaluations"] == nlopt_hit
    assert branin["GN_DIRECT_L"]["percent_error"] < 0.01

    # pelvaro's cell waits for a module that takes six variables; the peer
    # runs the function now.
    try:
        pelvaro.minimize(lambda x: 0.0, [(0, 1)] * 6, max_evaluations=1)
        takes_six = True
    except ValueError:
        takes_six = False
    hartman6 = rows["Hartman 6"]
    assert (hartman6["pelvaro " + SETTING] == "n/a (6 variables)") is not takes_six
    h6 = FUNCTIONS["hartman6"]
    assert hartman6["GN_DIRECT_L"] == "{:,}".format(
        first_hit_of(h6, nlopt_run(h6, budget)))


def test_own_stop_cells_are_scipy_s_defaults_and_pelvaro_s_stop(tmp_path):
    import pelvaro
    lines, runs = run_script(tmp_path, "--function", "camel", "--method",
                             "pelvaro,scipy-direct,GN_DIRECT", "--pelvaro", "defaults",
                             "--mode", "own-stop")
    row = cells(lines, "## Own stop")["Six-hump camel"]
    f = FUNCTIONS["camel"]
    scipy = direct(f.f, f.bounds, locally_biased=False)
    own = pelvaro.minimize(f.f, f.bounds, method="plain")
    for label, result in (("SciPy original", scipy), ("pelvaro defaults", own)):
        error = 100 * (result.fun - f.fstar) / abs(f.fstar)
        assert row[label] == "{:,} / {}".format(result.nfev, cb.error_text(error))
    assert row["GN_DIRECT"] == "n/a (no own stop)"
    assert all(r["budget"] is None for r in runs)


def test_first_hit_runs_pelvaro_past_its_default_accuracy(tmp_path):
    # With eps 0.01 the plain defaults stop on Hartman 3 at 0.017 %; the
    # first-hit run goes on to the budget.
    import pelvaro
    lines, runs = run_script(tmp_path, "--function", "hartman3", "--method", "pelvaro",
                             "--pelvaro", "defaults", "--budget", "8000")
    f = FUNCTIONS["hartman3"]
    own = pelvaro.minimize(f.f, f.bounds, method="plain")
    assert not cb.meets(own.fun, f.fstar)
    hit = first_hit_of(f, lambda g: pelvaro.minimize(g, f.bounds, eps=1e-9,
                                                     max_evaluations=8000,
                                                     method="plain"))
    assert hit > own.nfev
    assert cells(lines, "## First hit")["Hartman 3"]["pelvaro defaults"] == \
        "{:,}".format(hit)
    assert cells(lines, "## Own stop")["Hartman 3"]["pelvaro defaults"] == \
        "{:,} / {}".format(own.nfev, cb.error_text(cb.error(own.fun, f.fstar)))


@pytest.mark.parametrize("cap,calls", [(None, 6), (4, 4), (6, 6)])
def test_the_wrapper_refuses_the_evaluation_past_its_cap(cap, calls):
    values = [5.0, 4.0, 3.0, 2.0, 1.5, 1.2]
    counter = cb.Counter(fixed_function(values, 1.0), cap=cap)
    done = 0
    with pytest.raises(cb.Capped) if cap is not None and cap < len(values) \
            else contextlib.nullcontext():
        for _ in values:
            counter([0.5])
            done += 1
    assert (done, counter.evaluations, counter.best) == (calls, calls,
                                                         values[calls - 1])


def test_an_own_stop_past_the_cap_shows_the_best_of_the_cap(tmp_path):
    # The plain defaults stop on Shekel 5 at 65,586 evaluations: a cap of
    # 500 ends the run, and the cell is the best of the first 500 values.
    import pelvaro
    lines, runs = run_script(tmp_path, "--function", "shekel5", "--method",
                             "pelvaro,scipy-direct-l", "--pelvaro", "defaults",
                             "--mode", "own-stop", "--own-cap", "500")
    f = FUNCTIONS["shekel5"]
    values = []

    def objective(x):
        if len(values) == 500:
            raise StopIteration
        values.append(f.f(x))
        return values[-1]

    with pytest.raises(StopIteration):
        pelvaro.minimize(objective, f.bounds, method="plain")
    row = cells(lines, "## Own stop")["Shekel 5"]
    assert row["pelvaro defaults"] == "> 500 / {}".format(
        cb.error_text(cb.error(min(values), f.fstar)))
    # SciPy's own stop is its own: no cap.
    scipy = direct(f.f, f.bounds)
    assert row["SciPy DIRECT-L"] == "{:,} / {}".format(
        scipy.nfev, cb.error_text(cb.error(scipy.fun, f.fstar)))


def record(function, method, mode, **fields):
    r = {"function": function, "method": method, "mode": mode, "skipped": None,
         "first_hit": None, "evaluations": None, "result_value": None,
         "capped": False}
    r.update(fields)
    return r


def test_the_summary_counts_ratios_to_the_best_peer_and_scipy_s_stop():
    f2, f3 = FUNCTIONS["branin"], FUNCTIONS["hartman3"]
    h6 = FUNCTIONS["hartman6"]
    methods = [cb.Method("pelvaro", "pelvaro x", {}),
               cb.Method("scipy", "SciPy DIRECT-L", True),
               cb.Method("nlopt", "GN_DIRECT", "GN_DIRECT")]
    a = cb.parse_arguments(["-o", "unused"])
    records = [
        # Branin: 50 against the best peer's 100 (ratio 0.5, a win).
        record("Branin", "pelvaro x", "first-hit", first_hit=50),
        record("Branin", "SciPy DIRECT-L", "first-hit", first_hit=100),
        record("Branin", "GN_DIRECT", "first-hit", first_hit=200),
        # Hartman 3: a miss counts as the budget, 20,000 / 1,000.
        record("Hartman 3", "pelvaro x", "first-hit"),
        record("Hartman 3", "SciPy DIRECT-L", "first-hit", first_hit=3000),
        record("Hartman 3", "GN_DIRECT", "first-hit", first_hit=1000),
        # Hartman 6 is not of at most five variables: left out.
        record("Hartman 6", "pelvaro x", "first-hit", skipped="n/a"),
        record("Hartman 6", "SciPy DIRECT-L", "first-hit", first_hit=1),
        record("Hartman 6", "GN_DIRECT", "first-hit", first_hit=1),
        # Own stop: met in fewer on Branin; met, but in more, on Hartman 3.
        record("Branin", "pelvaro x", "own-stop", evaluations=100,
               result_value=f2.fstar),
        record("Branin", "SciPy DIRECT-L", "own-stop", evaluations=2000),
        record("Branin", "GN_DIRECT", "own-stop", skipped="n/a"),
        record("Hartman 3", "pelvaro x", "own-stop", evaluations=5000,
               result_value=f3.fstar),
        record("Hartman 3", "SciPy DIRECT-L", "own-stop", evaluations=3000),
        record("Hartman 3", "GN_DIRECT", "own-stop", skipped="n/a"),
        record("Hartman 6", "pelvaro x", "own-stop", skipped="n/a"),
        record("Hartman 6", "SciPy DIRECT-L", "own-stop", evaluations=1),
        record("Hartman 6", "GN_DIRECT", "own-stop", skipped="n/a"),
    ]
    lines = cb.goals(a, records, [f2, f3, h6], methods)
    assert lines == ["- pelvaro x: first hit at most the best peer's on 1 of 2, "
                     "geometric mean of the ratios %.2f; own stop: criterion met "
                     "on 2 of 2, 1 of them in at most SciPy DIRECT-L's "
                     "evaluations." % math.sqrt(0.5 * 20)]
    # A capped run or a result off the criterion is not met.
    records[9]["capped"] = True
    records[12]["result_value"] = f3.fstar * 0.999
    assert cb.goals(a, records, [f2, f3, h6], methods)[0].endswith(
        "criterion met on 0 of 2, 0 of them in at most SciPy DIRECT-L's "
        "evaluations.")
