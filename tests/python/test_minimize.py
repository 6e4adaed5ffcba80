"""minimize over Python functions: the result's fields, the stops, the
callback, exceptions out of the objective and the callback, non-finite
values, and the argument checks."""

import math
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import pelvaro


def sphere(x):
    return float(np.sum((x - 0.3) ** 2))


BOX2 = [(-1.0, 1.0), (-1.0, 1.0)]


class TestResult:
    # With the local search its evaluations are in the history too, in the
    # order made, and its best point, as evaluated, is the result.
    @pytest.mark.parametrize("options", [{}, {"local_search": 200, "local_step": 0.12}],
                             ids=["plain", "local-search"])
    def test_fields_describe_the_search(self, options):
        calls = []

        def fun(x):
            assert isinstance(x, np.ndarray) and x.dtype == np.float64 and x.shape == (2,)
            calls.append(x.copy())
            return sphere(x)

        r = pelvaro.minimize(fun, BOX2, eps=0.001, r=3.0, method="plain", **options)
        assert r.success and r.status == 0 and r.stop == "accuracy"
        assert isinstance(r.message, str) and r.message
        assert r.nfev == len(calls) == len(r.history.values)
        assert r.history.points.shape == (len(calls), 2)
        # The history is the objective's calls, in order.
        assert np.array_equal(r.history.points, np.array(calls))
        assert np.array_equal(r.history.values, [sphere(c) for c in calls])
        assert np.array_equal(r.history.evaluations, np.arange(1, len(calls) + 1))
        best = int(np.argmin(r.history.values))
        assert r.fun == r.history.values[best]
        assert np.array_equal(r.x, r.history.points[best])
        assert np.all(np.abs(r.x - 0.3) < 0.01)
        assert 0 < r.achieved_accuracy < 0.001
        assert r.holder_constant > 0
        if options:
            assert r.nit < len(calls)
        else:
            assert r.nit == len(calls)

    def test_a_repeated_search_is_identical(self):
        a = pelvaro.minimize(sphere, BOX2)
        b = pelvaro.minimize(sphere, BOX2)
        assert np.array_equal(a.history.points, b.history.points)
        assert a.fun == b.fun

    @pytest.mark.parametrize("options,stop,status", [
        ({"max_iterations": 50}, "budget", 1),
        ({"max_evaluations": 37, "method": "plain"}, "evaluations", 3),
        # The local search's iteration may take the count past the budget,
        # by at most its own evaluations (200 here).
        ({"max_evaluations": 37}, "evaluations", 3),
    ], ids=["iterations", "evaluations", "evaluations-past-a-local-search"])
    def test_stops(self, options, stop, status):
        r = pelvaro.minimize(sphere, BOX2, **options)
        assert r.stop == stop and r.status == status and not r.success
        if stop == "budget":
            assert r.nit == 49
        if stop == "evaluations" and options.get("method") == "plain":
            assert r.nfev == 37
        elif stop == "evaluations":
            assert 37 <= r.nfev <= 37 + 200

    def test_precision_stop(self):
        # A 5-D search to an accuracy beyond what a single level can cut in
        # double precision ends with its best trial, not an error.
        problem = pelvaro.problems.gkls(5, "simple", 1)
        r = pelvaro.minimize(problem, problem.bounds, eps=1e-5, method="plain")
        assert r.stop == "precision" and r.status == 2 and not r.success
        assert "precision exhausted" in r.message
        assert r.nfev == len(r.history.values) and math.isfinite(r.fun)
        assert r.fun == min(v for v in r.history.values if math.isfinite(v))

    def test_bounds_from_scipy(self):
        optimize = pytest.importorskip("scipy.optimize")
        a = pelvaro.minimize(sphere, optimize.Bounds([-1, -1], [1, 1]))
        b = pelvaro.minimize(sphere, BOX2)
        assert np.array_equal(a.history.points, b.history.points)

    # From 6 to 20 pairs: on levels of five at the default m, or on one
    # level at the m its coordinates take.
    @pytest.mark.parametrize("n,levels,m", [
        (6, [3, 3], None), (6, None, 8), (10, [5, 5], None), (13, None, 4),
        (20, [5, 5, 5, 5], None), (20, None, 2)])
    def test_six_to_twenty_coordinates(self, n, levels, m):
        options = {} if m is None else {"m": m}
        if levels is not None:
            options["levels"] = levels
            options["max_iterations"] = [3] * (len(levels) - 1) + [50]
        else:
            options["max_iterations"] = 300
        r = pelvaro.minimize(sphere, [(-1.0, 1.0)] * n, **options)
        assert r.x.shape == (n,)
        assert np.all(np.abs(r.x) <= 1)
        assert r.fun == sphere(r.x)
        assert r.history.points.shape[1] == n
        assert r.nfev >= r.nit >= 1

    def test_levels_with_per_level_settings(self):
        box = [(-1.0, 1.0)] * 3
        r = pelvaro.minimize(sphere, box, levels=[1, 2], eps=[0.01, 0.001],
                             max_iterations=[200, 5000])
        # A top-level trial holds the best point of a complete child search.
        assert r.nfev == r.history.evaluations[-1] > len(r.history.values)
        assert r.nit <= 200
        assert np.all(np.abs(r.x - 0.3) < 0.02)

    def test_non_finite_values_are_unvalued_trials(self):
        def fun(x):
            return math.nan if x[0] < 0 else sphere(x)

        r = pelvaro.minimize(fun, BOX2, eps=0.001)
        nan = np.isnan(r.history.values)
        assert nan.any() and (~nan).any()
        assert np.all(r.history.points[nan, 0] < 0)
        assert r.x[0] >= 0 and r.fun == np.nanmin(r.history.values)

    def test_a_search_with_no_value(self):
        r = pelvaro.minimize(lambda x: math.inf, BOX2, max_iterations=20)
        assert np.all(np.isinf(r.history.values))
        assert math.isnan(r.fun) and np.all(np.isnan(r.x))
        assert not r.success


class TestCallback:
    # Whatever is true stops it, not only the True object.
    @pytest.mark.parametrize("stopper", [True, np.True_, 1, "yes", "stopiteration"],
                             ids=["true", "np_true", "one", "text", "stopiteration"])
    def test_stops_the_search(self, stopper):
        seen = []

        def callback(intermediate_result):
            seen.append((intermediate_result.nit, intermediate_result.fun,
                         intermediate_result.x.copy(), intermediate_result.nfev))
            if len(seen) == 25:
                if stopper == "stopiteration":
                    raise StopIteration
                return stopper
            return None

        r = pelvaro.minimize(sphere, BOX2, callback=callback)
        assert r.stop == "callback" and r.status == 4 and not r.success
        assert r.nit == 25 == len(seen)
        assert [s[0] for s in seen] == list(range(1, 26))
        # Each call sees the best value so far.
        assert [s[1] for s in seen] == list(np.minimum.accumulate(r.history.values))
        assert seen[-1][1] == r.fun and np.array_equal(seen[-1][2], r.x)
        assert [s[3] for s in seen] == list(r.history.evaluations)

    def test_sees_the_run_count_on_levels(self):
        counts = []
        r = pelvaro.minimize(sphere, [(-1, 1)] * 3, levels=[1, 2],
                             callback=lambda res: counts.append(res.nfev))
        assert counts == list(r.history.evaluations) and counts[-1] == r.nfev

    @pytest.mark.parametrize("answer", [None, False, 0, np.False_, ""],
                             ids=["none", "false", "zero", "np_false", "empty"])
    def test_false_values_go_on(self, answer):
        r = pelvaro.minimize(sphere, BOX2, callback=lambda res: answer,
                             method="plain")
        assert r.stop == "accuracy"

    def test_a_truth_test_that_fails_propagates(self):
        class Undecided:
            def __bool__(self):
                raise ZeroDivisionError("no truth value")

        with pytest.raises(ZeroDivisionError, match="no truth value"):
            pelvaro.minimize(sphere, BOX2, callback=lambda res: Undecided())

    def test_an_error_propagates(self):
        def callback(res):
            raise ZeroDivisionError("from the callback")

        with pytest.raises(ZeroDivisionError, match="from the callback"):
            pelvaro.minimize(sphere, BOX2, callback=callback)


class Boom(Exception):
    pass


class TestObjectiveErrors:
    @pytest.mark.parametrize("error", [Boom("boom"), KeyboardInterrupt(), ValueError("v")],
                             ids=["own", "keyboard-interrupt", "value-error"])
    def test_propagates_unchanged_and_the_module_goes_on(self, error):
        calls = [0]

        def fun(x):
            calls[0] += 1
            if calls[0] == 5:
                raise error
            return sphere(x)

        with pytest.raises(type(error)) as info:
            pelvaro.minimize(fun, BOX2)
        assert info.value is error
        assert calls[0] == 5
        # The next search is a fresh one, whatever the last left behind.
        assert np.array_equal(pelvaro.minimize(sphere, BOX2).history.points,
                              pelvaro.minimize(sphere, BOX2).history.points)

    def test_a_result_that_is_no_number(self):
        with pytest.raises(TypeError):
            pelvaro.minimize(lambda x: "1.0", BOX2)

    def test_a_search_inside_the_objective(self):
        inner = []

        def fun(x):
            if not inner:
                inner.append(pelvaro.minimize(sphere, BOX2))
            return sphere(x)

        outer = pelvaro.minimize(fun, BOX2)
        alone = pelvaro.minimize(sphere, BOX2)
        assert np.array_equal(outer.history.points, alone.history.points)
        assert np.array_equal(inner[0].history.points, alone.history.points)


# (arguments, exception, text of the message)
BAD_ARGUMENTS = [
    ({"bounds": []}, ValueError, "1 to 20"),
    ({"bounds": [(0, 1)] * 21}, ValueError, "bounds give 21 coordinates; 1 to 20"),
    # One m serves every level: a level of more than five coordinates takes
    # it up to 52 // N.
    ({"bounds": [(0, 1)] * 6, "m": 12}, ValueError,
     "m is out of range for a level's coordinates .level 1 searches 6 "
     "coordinates, which take m up to 8; m is 12"),
    ({"bounds": [(0, 1)] * 20, "m": 3}, ValueError, "take m up to 2; m is 3"),
    ({"bounds": [(0, 1)] * 12, "levels": [5, 7], "m": 8}, ValueError,
     "level 2 searches 7 coordinates, which take m up to 7"),
    ({"bounds": [(1, 0)]}, ValueError, "low < high"),
    ({"bounds": [(0, math.inf)]}, ValueError, "low < high"),
    ({"bounds": [(0, 1), (-1e308, 1e308)]}, ValueError,
     "too wide in coordinate 1: high - low is not finite"),
    ({"bounds": [(0, 1, 2)]}, TypeError, "pairs"),
    ({"bounds": "ab"}, TypeError, "pairs"),
    ({"bounds": [(0, "1")]}, TypeError, "bounds must be a real number"),
    ({"r": 2.0}, ValueError, "r is out of range"),
    ({"r": "3"}, TypeError, "r must be"),
    ({"eps": 0.0}, ValueError, "Epsilon is out of range"),
    ({"eps": [0.01, 0.01]}, ValueError, "2 values for 1 levels"),
    ({"m": 1}, ValueError, "m is out of range"),
    ({"m": 16}, ValueError, "m is out of range"),
    ({"m": 2.5}, TypeError, "m must be an integer"),
    ({"max_iterations": 0}, ValueError, "MaxNumOfTrials is out of range"),
    ({"max_iterations": 2 ** 40}, ValueError, "max_iterations is out of range"),
    ({"levels": [1, 2]}, ValueError, "Illegal value of DimInTaskLevel"),
    ({"levels": [2, 0]}, ValueError, "Illegal value of DimInTaskLevel"),
    ({"levels": []}, ValueError, "NumOfTaskLevels is out of range"),
    ({"levels": 2}, TypeError, "levels must be"),
    ({"levels": [1, 1], "max_iterations": [10]}, ValueError, "1 values for 2 levels"),
    ({"max_evaluations": 0}, ValueError, "max_evaluations must be at least 1"),
    ({"callback": 3}, TypeError, "callback must be callable"),
    ({"method": "fast"}, ValueError, "method must be"),
    ({"alternate_q": -2}, ValueError, "AlternateQ is out of range"),
    ({"alternate_r": 2}, ValueError, "AlternateR is out of range"),
    ({"local_every": -1}, ValueError, "LocalEvery is out of range"),
    ({"local_search": -1}, ValueError, "LocalSearch is out of range"),
    ({"local_step": 0.6}, ValueError, "LocalStep is out of range"),
    ({"local_tuning": 2}, ValueError, "LocalTuning is out of range"),
    ({"local_tuning": 1.0}, TypeError, "local_tuning must be an integer"),
    ({"local_every": 1.5}, TypeError, "local_every must be an integer"),
    ({"fun": 3}, TypeError, "fun must be callable"),
    ({"reserve": 0.02}, ValueError, "Reserve is out of range"),
    ({"constraints": 3}, TypeError, "constraints must be a sequence"),
    ({"constraints": [3]}, TypeError, "every constraint must be callable"),
    ({"constraints": [lambda x: -1.0] * 5}, ValueError,
     "NumOfFunc is out of range"),
]


@pytest.mark.parametrize("arguments,error,text", BAD_ARGUMENTS,
                         ids=[str(a[0]) for a in BAD_ARGUMENTS])
def test_bad_arguments_are_refused(arguments, error, text):
    calls = []
    arguments = dict(arguments)
    fun = arguments.pop("fun", lambda x: calls.append(1) or sphere(x))
    bounds = arguments.pop("bounds", BOX2)
    with pytest.raises(error, match=text):
        pelvaro.minimize(fun, bounds, **arguments)
    assert calls == []


@pytest.mark.parametrize("problem, spelled", [
    (lambda: pelvaro.problems.grishagin(3),
     dict(r=7, m=12, alternate_q=-1, alternate_r=3.5, local_every=4,
          local_search=200, local_step=0.02, local_delay=20, local_stop=700, local_restarts=5,
          local_method="bobyqa")),
    # From four variables on, one r with a rare local step; the local search
    # and its stop from the dimension in every one.
    (lambda: pelvaro.problems.sample(4),
     dict(r=4.9, m=12, local_every=32, local_search=200, local_step=0.02,
          local_delay=40, local_stop=1400, local_restarts=5,
          local_method="bobyqa")),
], ids=["two-variables", "four-variables"])
def test_the_adaptive_preset_follows_the_dimension(problem, spelled):
    p = problem()
    adaptive = pelvaro.minimize(p, p.bounds, method="adaptive", eps=0.001,
                                max_iterations=3000)
    spelled = pelvaro.minimize(p, p.bounds, eps=0.001, max_iterations=3000,
                               method="plain", **spelled)
    assert np.array_equal(adaptive.history.points, spelled.history.points)


@pytest.mark.parametrize("bounds, levels, m", [
    ([(0, 1)] * 6, None, 8),
    ([(0, 1)] * 10, [5, 5], 12),
    ([(0, 1)] * 12, [5, 7], 7),
])
def test_the_adaptive_preset_takes_the_m_its_widest_level_resolves(
        bounds, levels, m):
    def fun(x):
        return float(np.sum((x - 0.3) ** 2))
    arguments = dict(levels=levels, max_evaluations=3000)
    adaptive = pelvaro.minimize(fun, bounds, **arguments)
    spelled = pelvaro.minimize(fun, bounds, m=m, **arguments)
    assert np.array_equal(adaptive.history.points, spelled.history.points)
    assert adaptive.history.points.shape[1] == len(bounds)


def test_adaptive_is_its_preset_and_each_argument_wins_over_it():
    p = pelvaro.problems.grishagin(3)
    adaptive = pelvaro.minimize(p, p.bounds, method="adaptive", eps=0.001)
    plain = pelvaro.minimize(p, p.bounds, eps=0.001, method="plain")
    assert adaptive.nfev != plain.nfev
    # Each argument given beside the preset changes the search (its trials
    # or its count, which holds the local searches' evaluations), over
    # enough iterations for the local phase and its stop.
    long = dict(method="adaptive", eps=1e-9, max_iterations=1500)
    adaptive = pelvaro.minimize(p, p.bounds, **long)
    for given in ({"r": 5}, {"m": 10}, {"alternate_q": 0}, {"alternate_r": 3},
                  {"local_every": 0}, {"local_search": 5}, {"local_step": 0.1},
                  {"local_delay": 10}, {"local_stop": 100},
                  {"local_method": "hooke-jeeves"}, {"local_tuning": 1}):
        other = pelvaro.minimize(p, p.bounds, **long, **given)
        assert (other.nfev != adaptive.nfev
                or not np.array_equal(other.history.points,
                                      adaptive.history.points)), given


def test_the_default_is_the_adaptive_setting_and_plain_is_one_keyword_away():
    p = pelvaro.problems.grishagin(3)
    default = pelvaro.minimize(p, p.bounds)
    adaptive = pelvaro.minimize(p, p.bounds, method="adaptive")
    plain = pelvaro.minimize(p, p.bounds, method="plain")
    spelled = pelvaro.minimize(p, p.bounds, method="plain", r=2.3, m=10)
    assert np.array_equal(default.history.points, adaptive.history.points)
    assert default.nfev == adaptive.nfev
    assert np.array_equal(plain.history.points, spelled.history.points)
    assert not np.array_equal(default.history.points, plain.history.points)
    # The setting's own stop: its local search converged, counted a success.
    assert default.stop == "converged" and default.status == 5 and default.success
    assert "local search converged" in default.message
    assert p.solved(default.x)


def test_a_problem_must_match_the_bounds():
    with pytest.raises(ValueError, match="the problem has 2 coordinates"):
        pelvaro.minimize(pelvaro.problems.grishagin(1), [(0, 1)] * 3)


def test_ctrl_c_stops_a_search_with_keyboard_interrupt():
    """A real SIGINT, as a terminal's Ctrl-C sends it, to a process in a
    long search of a built-in problem (no Python code runs between the
    evaluations): KeyboardInterrupt comes out of minimize at the next
    evaluation, and the interpreter goes on (here: reports and exits 0).
    The search would take seconds (about 9 s here) to its budget; a signal
    only seen once it returned would leave the child running far past the
    limit below."""
    script = (
        "import pelvaro\n"
        "p = pelvaro.problems.sample()\n"
        "print('searching', flush=True)\n"
        "try:\n"
        "    pelvaro.minimize(p, p.bounds, eps=1e-9, r=6.0, max_iterations=4 * 10**6,\n"
        "                     method='plain')\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
        "print(pelvaro.minimize(lambda x: float(x[0]), [(0, 1)]).success)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "searching\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=2)
    except subprocess.TimeoutExpired:
        pytest.fail("the search went on after SIGINT")
    finally:
        child.kill()
    assert child.returncode == 0, err
    assert out.splitlines() == ["interrupted", "True"]


class TestConstraints:
    """constraints=[g1, ...]: searched as g(x) <= 0 before fun."""

    def test_finds_the_minimum_behind_an_infeasible_one(self):
        # x0^2 + x1^2 under x0 + x1 >= 1: (0, 0) is cut off, (0.5, 0.5) is
        # the constrained minimum, value 0.5.
        r = pelvaro.minimize(lambda x: float(x @ x), BOX2, eps=0.001,
                             constraints=[lambda x: 1 - x[0] - x[1]])
        assert r.success and r.feasible and r.index == 1
        assert 1 - r.x[0] - r.x[1] <= 0
        assert abs(r.fun - 0.5) < 5e-3
        assert np.allclose(r.x, [0.5, 0.5], atol=0.05)

    def test_evaluation_stops_at_the_first_violated_constraint(self):
        calls = {"g1": [], "g2": [], "f": []}

        def g1(x):
            calls["g1"].append(x.copy())
            return x[0] - 0.5

        def g2(x):
            calls["g2"].append(x.copy())
            return x[1] - 0.5

        def f(x):
            calls["f"].append(x.copy())
            return float(x[0] + x[1])

        r = pelvaro.minimize(f, BOX2, eps=0.01, constraints=[g1, g2],
                             method="plain")
        assert len(calls["g1"]) == r.nfev
        # g2 only where g1 is met, f only where both are.
        assert len(calls["g2"]) == sum(1 for x in calls["g1"] if x[0] <= 0.5)
        assert len(calls["f"]) == sum(1 for x in calls["g2"] if x[1] <= 0.5)
        assert all(x[0] <= 0.5 and x[1] <= 0.5 for x in calls["f"])
        assert r.feasible and r.index == 2 and r.fun == min(
            float(x[0] + x[1]) for x in calls["f"])

    def test_without_a_feasible_point_the_least_violation_is_reported(self):
        r = pelvaro.minimize(lambda x: float(x @ x), BOX2, eps=0.01,
                             constraints=[lambda x: 0.25 + x[0] ** 2])
        assert not r.feasible and r.index == 0 and not r.success
        assert r.fun >= 0.25 and abs(r.fun - 0.25) < 1e-3

    def test_without_constraints_the_result_has_no_feasibility(self):
        r = pelvaro.minimize(sphere, BOX2)
        assert "feasible" not in r and "index" not in r
