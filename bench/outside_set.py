#!/usr/bin/python3
"""The classic set's runner (scripts/classicbench.py) on functions outside
that set, to check that a setting chosen there holds elsewhere: Rosenbrock
on [-2.048, 2.048]^N, Levy on [-10, 10]^N, Rastrigin on [-5.12, 4.75]^N (a
box whose centre is not the minimizer) for N = 2 and 3, and Griewank on
[-60, 40]^2. Every minimum is 0, so the criterion is f < 1e-4. Takes the
runner's options, e.g.

    PYTHONPATH=build/python bench/outside_set.py --build build \\
        --method pelvaro,scipy-direct-l --pelvaro defaults -o outside-out
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "scripts"))
import classicbench  # noqa: E402
import pelvaro_io as io  # noqa: E402


def rosenbrock(x):
    return sum(100 * (x[i + 1] - x[i] ** 2) ** 2 + (1 - x[i]) ** 2
               for i in range(len(x) - 1))


def levy(x):
    w = [1 + (v - 1) / 4 for v in x]
    s = math.sin(math.pi * w[0]) ** 2
    for v in w[:-1]:
        s += (v - 1) ** 2 * (1 + 10 * math.sin(math.pi * v + 1) ** 2)
    return s + (w[-1] - 1) ** 2 * (1 + math.sin(2 * math.pi * w[-1]) ** 2)


def rastrigin(x):
    return 10 * len(x) + sum(v * v - 10 * math.cos(2 * math.pi * v) for v in x)


def griewank(x):
    p = 1.0
    for i, v in enumerate(x):
        p *= math.cos(v / math.sqrt(i + 1))
    return 1 + sum(v * v for v in x) / 4000 - p


F = classicbench.Function
OUTSIDE = [
    F("rosenbrock2", "Rosenbrock 2-D", rosenbrock, [(-2.048, 2.048)] * 2, 0.0,
      [[1, 1]]),
    F("rosenbrock3", "Rosenbrock 3-D", rosenbrock, [(-2.048, 2.048)] * 3, 0.0,
      [[1, 1, 1]]),
    F("levy2", "Levy 2-D", levy, [(-10, 10)] * 2, 0.0, [[1, 1]]),
    F("levy3", "Levy 3-D", levy, [(-10, 10)] * 3, 0.0, [[1, 1, 1]]),
    F("rastrigin2", "Rastrigin 2-D", rastrigin, [(-5.12, 4.75)] * 2, 0.0,
      [[0, 0]]),
    F("rastrigin3", "Rastrigin 3-D", rastrigin, [(-5.12, 4.75)] * 3, 0.0,
      [[0, 0, 0]]),
    F("griewank2", "Griewank 2-D", griewank, [(-60, 40)] * 2, 0.0, [[0, 0]]),
]

if __name__ == "__main__":
    # The runner reads its functions from these two names, in its workers
    # too (they are forked from this process).
    classicbench.FUNCTIONS[:] = OUTSIDE
    classicbench.BY_KEY.clear()
    classicbench.BY_KEY.update({f.key: f for f in OUTSIDE})
    sys.exit(io.main_guard(classicbench.main))
