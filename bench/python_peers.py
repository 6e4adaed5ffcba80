#!/usr/bin/python3
"""Evaluations to success of pelvaro.minimize beside scipy.optimize.direct
and NLopt's GN_DIRECT_L, with the same budget and the same success test.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_peers.py [--jobs 15]

Every search evaluates the objective through one counting wrapper; a search
counts as a success at the first evaluated point that passes the test (the
4-D sample: f < 0.01; Grishagin's and the GKLS 3-D hard class: the class's
problem.solved(x)), and that point's evaluation number is its trials to
success. The wrapper ends the searches of pelvaro and NLopt there, since
later evaluations cannot change the count (SciPy's runs on). A search that spends the budget, or stops by its own
criteria, without such a point is not solved.

pelvaro runs with its defaults (r 2.3, eps 0.01, so its accuracy may end the
search before the budget) and with settings for each set of problems (eps
1e-7: the budget ends the search); max_evaluations is the budget in both.
scipy.optimize.direct keeps its defaults except maxfun = budget, with
maxiter = budget, vol_tol = 0 and len_tol = 0 so that only the budget (or
its own f_min test, off by default) ends it. NLopt's GN_DIRECT_L runs with
maxeval = budget and no tolerances. Prints a markdown table."""

import argparse
import multiprocessing
import sys

import numpy as np

import pelvaro

SAMPLE_TARGET = 0.01


class Found(Exception):
    """Raised by the wrapper at the first point that passes the test."""


class Counter:
    def __init__(self, problem, test, stop):
        self.problem, self.test, self.stop = problem, test, stop
        self.count = 0
        self.first = None

    def __call__(self, x):
        self.count += 1
        value = self.problem(np.asarray(x, dtype=float))
        if self.first is None and self.test(x, value):
            self.first = self.count
            if self.stop:
                raise Found()
        return value


def make_problem(kind, k):
    if kind == "sample":
        problem = pelvaro.problems.sample()
        return problem, lambda x, value: value < SAMPLE_TARGET
    if kind == "grishagin":
        problem = pelvaro.problems.grishagin(k)
    else:
        problem = pelvaro.problems.gkls(3, "hard", k)
    return problem, lambda x, value: problem.solved(np.asarray(x, dtype=float))


def run_pelvaro(counter, bounds, budget, settings):
    pelvaro.minimize(counter, bounds, max_evaluations=budget, **settings)


def run_scipy(counter, bounds, budget, settings):
    from scipy.optimize import direct
    direct(counter, bounds, maxfun=budget, maxiter=budget, vol_tol=0, len_tol=0)


def run_nlopt(counter, bounds, budget, settings):
    import nlopt
    low = [b[0] for b in bounds]
    high = [b[1] for b in bounds]
    opt = nlopt.opt(nlopt.GN_DIRECT_L, len(bounds))
    opt.set_lower_bounds(low)
    opt.set_upper_bounds(high)
    opt.set_min_objective(lambda x, grad: counter(x))
    opt.set_maxeval(budget)
    try:
        opt.optimize([(a + b) / 2 for a, b in zip(low, high)])
    except nlopt.RoundoffLimited:
        pass


RUNNERS = {"pelvaro": run_pelvaro, "scipy": run_scipy, "nlopt": run_nlopt}


def one_run(task):
    """Trials to success of one method on one function, or None."""
    kind, k, method, settings, budget = task
    problem, test = make_problem(kind, k)
    # SciPy's direct does not end on an exception of the objective (it keeps
    # calling it), so it runs on to its own end.
    counter = Counter(problem, test, stop=method != "scipy")
    try:
        RUNNERS[method](counter, problem.bounds, budget, settings)
    except Found:
        pass
    if counter.first is not None and counter.first > budget:
        return None
    return counter.first


def parse_range(text):
    low, _, high = text.partition("-")
    low = int(low)
    high = int(high) if high else low
    if not 1 <= low <= high <= 100:
        raise argparse.ArgumentTypeError(f"not a range within 1-100: {text}")
    return list(range(low, high + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--functions", type=parse_range, default=parse_range("1-100"),
                        help="the class functions to run, e.g. 1-3 (default 1-100)")
    parser.add_argument("--sample-budget", type=int, default=100000)
    parser.add_argument("--grishagin-budget", type=int, default=5000)
    parser.add_argument("--gkls-budget", type=int, default=25000)
    parser.add_argument("--jobs", type=int, default=multiprocessing.cpu_count())
    args = parser.parse_args()

    defaults = dict(r=2.3, eps=0.01)
    sets = [
        ("4-D sample, f < 0.01", "sample", [0], args.sample_budget,
         dict(r=2.3, eps=1e-7)),
        ("Grishagin", "grishagin", args.functions, args.grishagin_budget,
         dict(r=3.0, eps=1e-7)),
        ("GKLS 3-D hard", "gkls", args.functions, args.gkls_budget,
         dict(r=4.4, eps=1e-7)),
    ]
    methods = []
    for name, kind, functions, budget, tuned in sets:
        methods.append((name, kind, functions, budget, "pelvaro",
                        f"pelvaro r {defaults['r']} eps {defaults['eps']}", defaults))
        methods.append((name, kind, functions, budget, "pelvaro",
                        f"pelvaro r {tuned['r']} eps {tuned['eps']:g}", tuned))
        methods.append((name, kind, functions, budget, "scipy",
                        "scipy.optimize.direct", {}))
        methods.append((name, kind, functions, budget, "nlopt",
                        "NLopt GN_DIRECT_L", {}))

    tasks = [(kind, k, method, settings, budget)
             for _, kind, functions, budget, method, _, settings in methods
             for k in functions]
    with multiprocessing.Pool(args.jobs) as pool:
        results = pool.map(one_run, tasks, chunksize=1)

    print("| problems | budget | method | solved | mean trials to solve |")
    print("|---|---|---|---|---|")
    at = 0
    for name, kind, functions, budget, method, label, settings in methods:
        firsts = results[at:at + len(functions)]
        at += len(functions)
        solved = [t for t in firsts if t is not None]
        mean = f"{sum(solved) / len(solved):.1f}" if solved else "-"
        print(f"| {name} | {budget} | {label} | {len(solved)} / {len(functions)} | {mean} |")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
