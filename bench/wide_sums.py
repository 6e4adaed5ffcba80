#!/usr/bin/python3
"""Sums of 2-D test functions in 10 and 20 variables, with a known minimum,
through pelvaro.minimize with its defaults (-Method adaptive on one level)
and a budget of 50,000 N evaluations: the first evaluation within 1e-4 of
the minimum and the evaluations and gap at the setting's own stop.

    PYTHONPATH=build/python /usr/bin/python3 bench/wide_sums.py
    PYTHONPATH=build/python /usr/bin/python3 bench/wide_sums.py \\
        "{'local_search': 400}"

The optional argument is a dict of further keyword arguments of
pelvaro.minimize. Branin's sum: every pair on [-5, 10] x [0, 15], minimum
N/2 times 0.397887357729738 (each pair's three minimizers are all global).
Rosenbrock's sum: pairs of 100 (b - a^2)^2 + (1 - a)^2 on [-2.048, 2.048]
each, shifted so that coordinate i's minimizer is s_i, evenly from 0.1 to
0.9 (on no grid of the curve), minimum 0.
"""

import ast
import sys
import time

import numpy as np

import pelvaro

BRANIN_MINIMUM = 0.397887357729738


def branin(a, b):
    return ((b - 5.1 / (4 * np.pi ** 2) * a * a + 5 / np.pi * a - 6) ** 2
            + 10 * (1 - 1 / (8 * np.pi)) * np.cos(a) + 10)


def problem(n, kind):
    """The objective, its bounds and its minimum."""
    if kind == "branin":
        return (lambda x: float(sum(branin(x[2 * i], x[2 * i + 1])
                                    for i in range(n // 2))),
                [(-5, 10), (0, 15)] * (n // 2), n // 2 * BRANIN_MINIMUM)
    shift = np.linspace(0.1, 0.9, n)

    def rosenbrock(x):
        y = x - shift + 1
        return float(sum(100 * (y[2 * i + 1] - y[2 * i] ** 2) ** 2
                         + (1 - y[2 * i]) ** 2 for i in range(n // 2)))
    return rosenbrock, [(-2.048, 2.048)] * n, 0.0


def main():
    extra = ast.literal_eval(sys.argv[1]) if len(sys.argv) > 1 else {}
    print("| N | sum of | first within 1e-4 | own stop: evaluations | "
          "stop | gap | seconds |")
    print("|---:|---|---:|---:|---|---:|---:|")
    for n in (10, 20):
        for kind in ("branin", "rosenbrock"):
            fun, bounds, minimum = problem(n, kind)
            count, first = 0, None

            def counted(x):
                nonlocal count, first
                count += 1
                value = fun(x)
                if first is None and value - minimum < 1e-4:
                    first = count
                return value
            start = time.perf_counter()
            result = pelvaro.minimize(counted, bounds,
                                      max_evaluations=50000 * n, **extra)
            print("| %d | %s | %s | %d | %s | %.2g | %.1f |" % (
                n, kind, "-" if first is None else first, result.nfev,
                result.stop, result.fun - minimum,
                time.perf_counter() - start))


if __name__ == "__main__":
    main()
