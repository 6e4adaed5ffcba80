#!/usr/bin/python3
"""Runs pelvaro.minimize, NLopt's DIRECT methods and SciPy's direct over the
classic DIRECT test set and tabulates, per function and method, the first
evaluation whose value is within 0.01 % of the global minimum, or the
evaluations and the error at each method's own stop.

    scripts/classicbench.py --build BUILD -o classic-out
    scripts/classicbench.py --build BUILD --function branin \\
        --method pelvaro,GN_DIRECT_L --pelvaro "method='adaptive', eps=1e-9" \\
        --mode first-hit --budget 5000 -o branin-out

The set: Shekel 5, 7 and 10 on [0,10]^4, Hartman 3 on [0,1]^3, Hartman 6 on
[0,1]^6, Branin on [-5,10]x[0,15], Goldstein-Price on [-2,2]^2, the six-hump
camel on [-3,3]x[-2,2] and Shubert (the product form) on [-10,10]^2, with
their global minima f* polished numerically. A value f meets the criterion
when its percent error 100 (f - f*) / |f*| is below 0.01 (for f* = 0: when
f < 1e-4).

Every method evaluates the objective through one counting wrapper, which
counts the evaluations and records the first one that meets the criterion
(the first hit) and the best value seen. Two modes:

first-hit: each method searches with a budget of evaluations (--budget;
by default 20,000, and 100,000 for Hartman 6) and its own tolerances off,
and the cell is the number of the first hit, "-" when no evaluation within
the budget meets the criterion. pelvaro gets max_evaluations = budget and,
unless the setting gives them, eps = 1e-9 (so that the budget, not its
accuracy, ends the search); SciPy's direct gets maxfun = maxiter = budget,
vol_tol = 0 and len_tol = 0; NLopt gets maxeval = budget. The wrapper ends
the searches of pelvaro and NLopt at the first hit (later evaluations
cannot change the count); SciPy's direct carries on after an exception of
the objective, so it runs to its own end.

own-stop: each method with its own stopping rule: pelvaro with the setting
as given (the module's default eps unless it gives eps), SciPy's direct with its defaults
(maxfun 1000 N, maxiter 1000, eps 1e-4, vol_tol 1e-16, len_tol 1e-6); the
cell is the evaluations used and the percent error of the result at the
stop (the value the method returns; the best value evaluated is in the
records beside it, and in the cell when it is lower: "(best evaluated
error)"). NLopt's methods have no stop of their own (all its stopping
criteria are off by default and the caller must set one), so their cell is
"n/a (no own stop)". The wrapper ends an own-stop run of pelvaro that asks
for more than --own-cap evaluations (by default 200,000); its cell is then
"> cap / error".

Below the tables, for each pelvaro setting against the peers run, the
goals of the set: per function of at most five variables the ratio of its
first hit to the best DIRECT peer's (NLopt's four and SciPy's two), on how
many it is at most 1 and the geometric mean of the ratios (a miss counts as
the budget); and with its own stop, on how many the criterion is met with
at most the evaluations of SciPy's direct with its defaults (DIRECT-L).

pelvaro's settings (--pelvaro, repeatable) are either a name of SETTINGS or
keyword arguments of pelvaro.minimize as Python literals, e.g.
"method='adaptive', local_search=200, local_step=0.25". A function with
more variables than pelvaro.minimize takes gets "n/a (N variables)" in
pelvaro's cells; the peers run it.

The module is the build's (BUILD/python, for the interpreter it was built
for: Debian's /usr/bin/python3) or, without --build, the one on the
PYTHONPATH. Writes into the output directory runs.json and runs.csv (one
record per function, method and mode: budget, evaluations, first hit, best
value, its percent error, the method's stop) and table.md, the table that
is printed as well. All counts are deterministic.
"""

import argparse
import ast
import concurrent.futures
import csv
import json
import math
import os
import pickle
import signal
import sys

import numpy as np

import pelvaro_io as io

# ---------------------------------------------------------------- the set

SHEKEL_A = np.array([[4, 4, 4, 4], [1, 1, 1, 1], [8, 8, 8, 8], [6, 6, 6, 6],
                     [3, 7, 3, 7], [2, 9, 2, 9], [5, 5, 3, 3], [8, 1, 8, 1],
                     [6, 2, 6, 2], [7, 3.6, 7, 3.6]], dtype=float)
SHEKEL_C = np.array([0.1, 0.2, 0.2, 0.4, 0.4, 0.6, 0.3, 0.7, 0.5, 0.5])
HARTMAN_C = np.array([1.0, 1.2, 3.0, 3.2])
HARTMAN3_A = np.array([[3, 10, 30], [0.1, 10, 35], [3, 10, 30],
                       [0.1, 10, 35]])
# The 4-digit matrix (10^-4 times integers) of Dixon and Szego; the often
# quoted minimum -3.86278214782076 belongs to 0.03815 in place of 0.0381.
HARTMAN3_P = 1e-4 * np.array([[3689, 1170, 2673], [4699, 4387, 7470],
                              [1091, 8732, 5547], [381, 5743, 8828]])
HARTMAN6_A = np.array([[10, 3, 17, 3.5, 1.7, 8], [0.05, 10, 17, 0.1, 8, 14],
                       [3, 3.5, 1.7, 10, 17, 8], [17, 8, 0.05, 10, 0.1, 14]])
HARTMAN6_P = 1e-4 * np.array([[1312, 1696, 5569, 124, 8283, 5886],
                              [2329, 4135, 8307, 3736, 1004, 9991],
                              [2348, 1451, 3522, 2883, 3047, 6650],
                              [4047, 8828, 8732, 5743, 1091, 381]])


def shekel(m):
    def f(x):
        d = np.asarray(x, dtype=float) - SHEKEL_A[:m]
        return float(-np.sum(1.0 / (np.sum(d * d, axis=1) + SHEKEL_C[:m])))
    return f


def hartman(a, p):
    def f(x):
        d = np.asarray(x, dtype=float) - p
        return float(-np.sum(HARTMAN_C * np.exp(-np.sum(a * d * d, axis=1))))
    return f


def branin(x):
    x1, x2 = float(x[0]), float(x[1])
    b, c, t = 5.1 / (4 * math.pi ** 2), 5 / math.pi, 1 / (8 * math.pi)
    return (x2 - b * x1 * x1 + c * x1 - 6) ** 2 + 10 * (1 - t) * math.cos(x1) + 10


def goldstein_price(x):
    x1, x2 = float(x[0]), float(x[1])
    a = 1 + (x1 + x2 + 1) ** 2 * (19 - 14 * x1 + 3 * x1 * x1 - 14 * x2
                                  + 6 * x1 * x2 + 3 * x2 * x2)
    b = 30 + (2 * x1 - 3 * x2) ** 2 * (18 - 32 * x1 + 12 * x1 * x1 + 48 * x2
                                       - 36 * x1 * x2 + 27 * x2 * x2)
    return a * b


def camel(x):
    x1, x2 = float(x[0]), float(x[1])
    # As published: DIRECT's counts here depend on the last bits of the
    # values (ties between the two symmetric minimizers), and so on how the
    # polynomial is rounded.
    return ((4 - 2.1 * x1 ** 2 + x1 ** 4 / 3) * x1 ** 2 + x1 * x2
            + (-4 + 4 * x2 ** 2) * x2 ** 2)


def shubert_factor(t):
    return sum(i * math.cos((i + 1) * t + i) for i in range(1, 6))


def shubert(x):
    return shubert_factor(float(x[0])) * shubert_factor(float(x[1]))


# Shubert's 18 global minimizers pair a minimizer of the factor with a
# maximizer of it, in either order (three of each in [-10, 10]).
SHUBERT_LOW = [-7.708313735683215, -1.425128428437696, 4.858056876483937]
SHUBERT_HIGH = [-7.083506402973052, -0.8003211025639289, 5.4828642084327495]


class Function:
    def __init__(self, key, name, f, bounds, fstar, minimizers):
        self.key, self.name, self.f = key, name, f
        self.bounds = [tuple(map(float, b)) for b in bounds]
        self.fstar = fstar
        self.minimizers = [np.array(m, dtype=float) for m in minimizers]

    @property
    def dimension(self):
        return len(self.bounds)


FUNCTIONS = [
    Function("shekel5", "Shekel 5", shekel(5), [(0, 10)] * 4, -10.153199679058231,
             [[4.000037154661062, 4.000133277987854, 4.0000371534321735,
               4.000133275436113]]),
    Function("shekel7", "Shekel 7", shekel(7), [(0, 10)] * 4, -10.402940566818660,
             [[4.000572918626588, 4.000689364514214, 3.9994897055974317,
               3.9996061617862764]]),
    Function("shekel10", "Shekel 10", shekel(10), [(0, 10)] * 4,
             -10.536409816692046,
             [[4.000746530253313, 4.000592936779709, 3.9996633957714787,
               3.9995097993299975]]),
    Function("hartman3", "Hartman 3", hartman(HARTMAN3_A, HARTMAN3_P),
             [(0, 1)] * 3, -3.862779787332663,
             [[0.11458888627854753, 0.5556488951676772, 0.8525469846267566]]),
    Function("hartman6", "Hartman 6", hartman(HARTMAN6_A, HARTMAN6_P),
             [(0, 1)] * 6, -3.3223680114155147,
             [[0.20168951397760904, 0.15001069019946628, 0.4768739709136298,
               0.27533243023964377, 0.3116516154723292, 0.6573005311849274]]),
    Function("branin", "Branin", branin, [(-5, 10), (0, 15)], 0.39788735772973816,
             [[-math.pi, 12.275], [math.pi, 2.275], [3 * math.pi, 2.475]]),
    Function("goldstein-price", "Goldstein-Price", goldstein_price,
             [(-2, 2)] * 2, 3.0, [[0, -1]]),
    Function("camel", "Six-hump camel", camel, [(-3, 3), (-2, 2)],
             -1.0316284534898774,
             [[0.0898420131003, -0.7126564030207],
              [-0.0898420131003, 0.7126564030207]]),
    Function("shubert", "Shubert", shubert, [(-10, 10)] * 2, -186.73090883102375,
             [p for a in SHUBERT_LOW for b in SHUBERT_HIGH for p in ([a, b], [b, a])]),
]
BY_KEY = {f.key: f for f in FUNCTIONS}

# ------------------------------------------------------------ the criterion

PERCENT = 0.01


def error(value, fstar):
    """The percent error 100 (f - f*) / |f*|; for f* = 0 the value itself,
    measured against 1e-4."""
    return 100.0 * (value - fstar) / abs(fstar) if fstar != 0 else value


def meets(value, fstar):
    return error(value, fstar) < (PERCENT if fstar != 0 else 1e-4)


class FirstHit(Exception):
    """Raised by the wrapper at the first hit when told to stop there."""


class Capped(Exception):
    """Raised by the wrapper when a run asks for more evaluations than its
    cap."""


class Counter:
    """The objective as every method calls it: counts the evaluations and
    records the first that meets the criterion and the best value. With a
    cap, the evaluation past it is refused (not counted)."""

    def __init__(self, function, stop_at_hit=False, cap=None):
        self.function, self.stop_at_hit, self.cap = function, stop_at_hit, cap
        # Called at the first hit, before FirstHit is raised, when set.
        self.on_hit = None
        self.evaluations = 0
        self.first_hit = None
        self.best = math.inf

    def __call__(self, x):
        if self.cap is not None and self.evaluations >= self.cap:
            raise Capped()
        self.evaluations += 1
        value = self.function.f(x)
        self.best = min(self.best, value)
        if self.first_hit is None and meets(value, self.function.fstar):
            self.first_hit = self.evaluations
            if self.stop_at_hit and self.on_hit is not None:
                self.on_hit()
            if self.stop_at_hit:
                raise FirstHit()
        return value


# ---------------------------------------------------------------- methods

# Named pelvaro settings: the plain defaults, the adaptive method, and the
# two with a local step that the measurements found fastest on the 2-D and
# 3-D functions.
SETTINGS = {
    # The program's defaults (the module's own default is the adaptive
    # method).
    "defaults": {"method": "plain"},
    "adaptive": {"method": "adaptive"},
    "adaptive-local": {"method": "adaptive", "local_search": 200,
                       "local_step": 0.25},
    "plain-local": {"r": 3.0, "m": 12, "local_every": 4, "local_search": 200,
                    "local_step": 0.25},
}
DEFAULT_SETTINGS = ["defaults", "adaptive", "adaptive-local", "plain-local"]
FIRST_HIT_EPS = 1e-9
# Ten times the first-hit budget: a stop that has not come by then is
# reported as not come (some settings' own stops take millions).
OWN_CAP = 200000
SCIPY = {"scipy-direct-l": ("SciPy DIRECT-L", True),
         "scipy-direct": ("SciPy original", False)}
NLOPT = ["GN_DIRECT", "GN_DIRECT_L", "GN_ORIG_DIRECT", "GN_ORIG_DIRECT_L"]
METHODS = ["pelvaro"] + list(SCIPY) + NLOPT


def parse_setting(text):
    """A name of SETTINGS or keyword arguments -> (label, dict)."""
    text = text.strip()
    if text in SETTINGS:
        return text, dict(SETTINGS[text])
    try:
        call = ast.parse("f(%s)" % text, mode="eval").body
        if call.args or any(k.arg is None for k in call.keywords):
            raise ValueError("only keyword arguments")
        values = {k.arg: ast.literal_eval(k.value) for k in call.keywords}
    except (SyntaxError, ValueError) as e:
        raise io.ToolError("--pelvaro %r is neither a name of %s nor keyword "
                           "arguments of Python literals (%s)"
                           % (text, ", ".join(SETTINGS), e))
    return text, values


def pelvaro_takes(dimension):
    """Whether pelvaro.minimize takes bounds of this many variables."""
    import pelvaro
    try:
        pelvaro.minimize(lambda x: 0.0, [(0.0, 1.0)] * dimension,
                         max_evaluations=1)
    except ValueError:
        return False
    return True


def run_pelvaro(function, counter, mode, budget, settings):
    import pelvaro
    kwargs = dict(settings)
    if mode == "first-hit":
        kwargs.setdefault("eps", FIRST_HIT_EPS)
        kwargs.setdefault("max_evaluations", budget)
    try:
        result = pelvaro.minimize(counter, function.bounds, **kwargs)
    except (TypeError, ValueError) as e:
        raise io.ToolError("pelvaro.minimize(%s): %s"
                           % (", ".join("%s=%r" % kv for kv in kwargs.items()), e))
    return result.stop, result.fun


def run_scipy(function, counter, mode, budget, locally_biased):
    from scipy.optimize import direct
    if mode == "first-hit":
        result = direct(counter, function.bounds, locally_biased=locally_biased,
                        maxfun=budget, maxiter=budget, vol_tol=0, len_tol=0)
    else:
        result = direct(counter, function.bounds, locally_biased=locally_biased)
    return result.message, result.fun


def run_nlopt(function, counter, budget, name):
    import nlopt
    low = [b[0] for b in function.bounds]
    high = [b[1] for b in function.bounds]
    opt = nlopt.opt(getattr(nlopt, name), function.dimension)
    opt.set_lower_bounds(low)
    opt.set_upper_bounds(high)
    opt.set_min_objective(lambda x, grad: counter(x))
    opt.set_maxeval(budget)
    try:
        opt.optimize([(a + b) / 2 for a, b in zip(low, high)])
    except nlopt.RoundoffLimited:
        return "roundoff limited", opt.last_optimum_value()
    return "result code %d" % opt.last_optimize_result(), opt.last_optimum_value()


def run_nlopt_isolated(function, counter, budget, name):
    """run_nlopt in a child process, which ends at the first hit itself
    instead of raising through NLopt: NLopt's DIRECT calls the objective
    again after an exception of it in its first sampling (that call then
    fails with the exception still set), and GN_ORIG_DIRECT and
    GN_ORIG_DIRECT_L have died of a segmentation fault after one at their
    first evaluation (Ackley 3-D of bench/more_functions.py, whose centre
    is the minimizer). A crash costs that run only: its stop says so."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        out = os.fdopen(write_end, "wb")

        def send(message):
            pickle.dump((counter.evaluations, counter.first_hit, counter.best,
                         message), out)
            out.flush()
            os._exit(0)
        counter.on_hit = lambda: send(None)
        try:
            send(run_nlopt(function, counter, budget, name))
        except BaseException as e:  # reported to the parent
            send(("%s: %s" % (type(e).__name__, e), None))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as data:
        payload = data.read()
    _, status = os.waitpid(pid, 0)
    if not payload:
        how = ("signal %s" % signal.Signals(os.WTERMSIG(status)).name
               if os.WIFSIGNALED(status) else
               "exit %d" % os.WEXITSTATUS(status))
        return "crashed (%s)" % how, None
    counter.evaluations, counter.first_hit, counter.best, message = \
        pickle.loads(payload)
    if message is None:
        raise FirstHit()
    return message


class Method:
    def __init__(self, kind, label, setting=None):
        self.kind, self.label, self.setting = kind, label, setting


def budget_of(a, function):
    if a.budget is not None:
        return a.budget
    return 100000 if function.dimension == 6 else 20000


def one_run(task):
    """One function, method and mode -> the record of the run."""
    function_key, method, mode, budget, cap = task
    function = BY_KEY[function_key]
    record = {"function": function.name, "method": method.label, "mode": mode,
              "budget": budget if mode == "first-hit" else None,
              "evaluations": None, "first_hit": None, "best_value": None,
              "result_value": None, "percent_error": None, "best_error": None, "stop": None, "capped": False,
              "skipped": None}
    if method.kind == "pelvaro" and not pelvaro_takes(function.dimension):
        record["skipped"] = "n/a (%d variables)" % function.dimension
        return record
    if method.kind == "nlopt" and mode == "own-stop":
        record["skipped"] = "n/a (no own stop)"
        return record
    counter = Counter(function, stop_at_hit=mode == "first-hit"
                      and method.kind != "scipy",
                      cap=cap if mode == "own-stop" and method.kind == "pelvaro"
                      else None)
    result = None
    try:
        if method.kind == "pelvaro":
            stop, result = run_pelvaro(function, counter, mode, budget,
                                       method.setting)
        elif method.kind == "scipy":
            stop, result = run_scipy(function, counter, mode, budget,
                                     method.setting)
        else:
            stop, result = run_nlopt_isolated(function, counter, budget,
                                              method.setting)
    except FirstHit:
        stop = "first hit"
    except Capped:
        stop = "cap of %d evaluations" % cap
        record["capped"] = True
    # A method may overrun its budget to finish an iteration: a hit after
    # the budget is not one.
    hit = counter.first_hit
    if mode == "first-hit" and hit is not None and hit > budget:
        hit = None
    # The error is the returned result's, what a user of the method gets;
    # without one (a run ended by the wrapper) the best value evaluated.
    value = counter.best if result is None else float(result)
    record.update(evaluations=counter.evaluations, first_hit=hit,
                  best_value=counter.best, result_value=result,
                  best_error=error(counter.best, function.fstar),
                  percent_error=error(value, function.fstar), stop=stop)
    return record


# ------------------------------------------------------------------ table


def count_text(n):
    return "{:,}".format(n)


def error_text(e):
    text = "%.2g" % e
    if "e" in text:
        mantissa, exponent = text.split("e")
        text = "%se%d" % (mantissa, int(exponent))
    return text


def cell(record):
    if record["skipped"]:
        return record["skipped"]
    if record["mode"] == "first-hit":
        return count_text(record["first_hit"]) if record["first_hit"] else "–"
    text = "%s%s / %s" % ("> " if record["capped"] else "",
                          count_text(record["evaluations"]),
                          error_text(record["percent_error"]))
    if record["result_value"] is not None and \
            record["best_value"] < record["result_value"]:
        text += " (best evaluated %s)" % error_text(record["best_error"])
    return text


def table(records, functions, methods, mode):
    lines = ["| function | " + " | ".join(m.label for m in methods) + " |",
             "|---|" + "---:|" * len(methods)]
    by = {(r["function"], r["method"]): r for r in records if r["mode"] == mode}
    for f in functions:
        lines.append("| %s | " % f.name + " | ".join(
            cell(by[f.name, m.label]) for m in methods) + " |")
    return lines


def goals(a, records, functions, methods):
    """The summary lines of each pelvaro setting against the peers."""
    peers = [m for m in methods if m.kind != "pelvaro"]
    small = [f for f in functions if f.dimension <= 5]
    out = []
    by = {(r["function"], r["method"], r["mode"]): r for r in records}
    for m in (m for m in methods if m.kind == "pelvaro"):
        parts = []
        if "first-hit" in a.modes and peers:
            ratios, wins = [], 0
            for f in small:
                hits = [by[f.name, p.label, "first-hit"]["first_hit"] for p in peers]
                hits = [h for h in hits if h]
                own = by[f.name, m.label, "first-hit"]
                if not hits or own["skipped"]:
                    continue
                mine = own["first_hit"] or budget_of(a, f)
                ratios.append(mine / min(hits))
                wins += own["first_hit"] is not None and own["first_hit"] <= min(hits)
            if ratios:
                gmean = math.exp(sum(map(math.log, ratios)) / len(ratios))
                parts.append("first hit at most the best peer's on %d of %d, "
                             "geometric mean of the ratios %.2f"
                             % (wins, len(ratios), gmean))
        scipy = next((p for p in peers if p.kind == "scipy" and p.setting), None)
        if "own-stop" in a.modes and scipy:
            met = cheaper = total = 0
            for f in small:
                own = by[f.name, m.label, "own-stop"]
                if own["skipped"]:
                    continue
                total += 1
                ok = not own["capped"] and meets(own["result_value"], f.fstar)
                met += ok
                cheaper += ok and own["evaluations"] <= \
                    by[f.name, scipy.label, "own-stop"]["evaluations"]
            parts.append("own stop: criterion met on %d of %d, %d of them in at "
                         "most %s's evaluations" % (met, total, cheaper, scipy.label))
        if parts:
            out.append("- %s: %s." % (m.label, "; ".join(parts)))
    return out


def report(a, records, functions, methods):
    out = []
    if "first-hit" in a.modes:
        budgets = sorted({budget_of(a, f) for f in functions})
        out += ["## First hit", "",
                "Evaluations to the first value within 0.01 %% of f*; budget %s."
                % ", ".join(count_text(b) + (" (Hartman 6)" if b == 100000
                                             and a.budget is None else "")
                            for b in budgets), ""]
        out += table(records, functions, methods, "first-hit") + [""]
    if "own-stop" in a.modes:
        out += ["## Own stop", "",
                "Evaluations used / percent error of the result at the "
                "method's own stop (\"> \": ended by the wrapper at %s "
                "evaluations; in brackets the error of the best value "
                "evaluated when the result is not it)."
                % count_text(a.own_cap), ""]
        out += table(records, functions, methods, "own-stop") + [""]
    summary = goals(a, records, functions, methods)
    if summary:
        out += ["## Against the peers", ""] + summary + [""]
    return out


# ------------------------------------------------------------------- main


def split_list(text, choices, what):
    names = [n.strip() for n in text.split(",") if n.strip()]
    for n in names:
        if n not in choices:
            raise io.ToolError("unknown %s %r: choose from %s"
                               % (what, n, ", ".join(choices)))
    return names


def parse_arguments(argv=None):
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    p.add_argument("--build", help="build directory whose python/ holds the "
                   "pelvaro module (default: the module on the PYTHONPATH)")
    p.add_argument("--function", action="append", metavar="NAMES",
                   help="functions to run, comma separated, repeatable "
                   "(default all): " + ", ".join(BY_KEY))
    p.add_argument("--method", action="append", metavar="NAMES",
                   help="methods to run, comma separated, repeatable (default "
                   "all): " + ", ".join(METHODS))
    p.add_argument("--pelvaro", action="append", metavar="SETTING",
                   help="a pelvaro setting, repeatable: one of %s, or keyword "
                   "arguments of pelvaro.minimize (default: %s)"
                   % (", ".join(SETTINGS), ", ".join(DEFAULT_SETTINGS)))
    p.add_argument("--budget", type=int, help="evaluations of a first-hit "
                   "run (default 20000; 100000 for Hartman 6)")
    p.add_argument("--mode", choices=["first-hit", "own-stop", "both"],
                   default="both")
    p.add_argument("--own-cap", type=int, default=OWN_CAP, help="evaluations "
                   "after which an own-stop run of pelvaro is ended (default "
                   "%d)" % OWN_CAP)
    p.add_argument("--jobs", type=int, default=1, help="runs at a time")
    p.add_argument("-o", "--output", required=True, help="output directory")
    a = p.parse_args(argv)
    if a.budget is not None and a.budget < 1:
        p.error("--budget must be at least 1")
    if a.jobs < 1:
        p.error("--jobs must be at least 1")
    if a.own_cap < 1:
        p.error("--own-cap must be at least 1")
    a.modes = ["first-hit", "own-stop"] if a.mode == "both" else [a.mode]
    return a


def load_pelvaro(build):
    if build:
        folder = os.path.join(os.path.abspath(build), "python")
        if not any(n.startswith("pelvaro") and n.endswith(".so")
                   for n in (os.listdir(folder) if os.path.isdir(folder) else [])):
            raise io.ToolError("%s holds no pelvaro module: build the python/ "
                               "target for %s" % (folder, sys.executable))
        sys.path.insert(0, folder)
    try:
        import pelvaro  # noqa: F401
    except ImportError as e:
        raise io.ToolError("the pelvaro module is not found (%s): give --build "
                           "or put its folder on the PYTHONPATH" % e)


def main(argv=None):
    a = parse_arguments(argv)
    functions = [BY_KEY[k] for k in
                 split_list(",".join(a.function), list(BY_KEY), "function")] \
        if a.function else list(FUNCTIONS)
    kinds = split_list(",".join(a.method), METHODS, "method") \
        if a.method else list(METHODS)
    methods = []
    for kind in METHODS:
        if kind not in kinds:
            continue
        if kind == "pelvaro":
            for text in a.pelvaro or DEFAULT_SETTINGS:
                label, setting = parse_setting(text)
                methods.append(Method("pelvaro", "pelvaro " + label, setting))
        elif kind in SCIPY:
            methods.append(Method("scipy", SCIPY[kind][0], SCIPY[kind][1]))
        else:
            methods.append(Method("nlopt", kind, kind))
    if len({m.label for m in methods}) != len(methods):
        raise io.ToolError("a pelvaro setting is given twice")
    if any(m.kind == "pelvaro" for m in methods):
        load_pelvaro(a.build)

    tasks = [(f.key, m, mode, budget_of(a, f), a.own_cap) for mode in a.modes
             for f in functions for m in methods]
    if a.jobs > 1:
        with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
            records = list(pool.map(one_run, tasks))
    else:
        records = [one_run(t) for t in tasks]

    os.makedirs(a.output, exist_ok=True)
    with open(os.path.join(a.output, "runs.json"), "w") as f:
        json.dump({"functions": {fn.name: {"fstar": fn.fstar, "bounds": fn.bounds}
                                 for fn in functions},
                   "runs": records}, f, indent=1)
        f.write("\n")
    with open(os.path.join(a.output, "runs.csv"), "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(records[0]))
        writer.writeheader()
        writer.writerows(records)
    lines = report(a, records, functions, methods)
    with open(os.path.join(a.output, "table.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
