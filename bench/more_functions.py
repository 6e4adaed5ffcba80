#!/usr/bin/python3
"""The classic set's runner (scripts/classicbench.py) on a second group of
well-known functions, none of them in the classic set or in
bench/outside_set.py: a wider check that a setting chosen on those sets
holds elsewhere. Boxes are the usual ones from the test-function
literature (so on Ackley the box centre is the minimizer, which favours
the DIRECT methods, whose first trial is the centre); f* was polished
numerically from the published minimizer. Takes the runner's options, e.g.

    PYTHONPATH=build/python bench/more_functions.py --build build \\
        --pelvaro "method='adaptive', local_stop=0" --mode first-hit -o out
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "scripts"))
import classicbench  # noqa: E402
import pelvaro_io as io  # noqa: E402


def michalewicz(x):
    return -sum(math.sin(v) * math.sin((i + 1) * v * v / math.pi) ** 20
                for i, v in enumerate(x))


def styblinski_tang(x):
    return 0.5 * sum(v ** 4 - 16 * v * v + 5 * v for v in x)


def schwefel(x):
    return -sum(v * math.sin(math.sqrt(abs(v))) for v in x)


def beale(x):
    a, b = x
    return ((1.5 - a + a * b) ** 2 + (2.25 - a + a * b * b) ** 2 +
            (2.625 - a + a * b ** 3) ** 2)


def holder_table(x):
    a, b = x
    return -abs(math.sin(a) * math.cos(b) *
                math.exp(abs(1 - math.sqrt(a * a + b * b) / math.pi)))


def eggholder(x):
    a, b = x
    return (-(b + 47) * math.sin(math.sqrt(abs(b + a / 2 + 47))) -
            a * math.sin(math.sqrt(abs(a - (b + 47)))))


def cross_in_tray(x):
    a, b = x
    inner = abs(math.sin(a) * math.sin(b) *
                math.exp(abs(100 - math.sqrt(a * a + b * b) / math.pi)))
    return -0.0001 * (inner + 1) ** 0.1


def mccormick(x):
    a, b = x
    return math.sin(a + b) + (a - b) ** 2 - 1.5 * a + 2.5 * b + 1


def colville(x):
    a, b, c, d = x
    return (100 * (a * a - b) ** 2 + (a - 1) ** 2 + (c - 1) ** 2 +
            90 * (c * c - d) ** 2 + 10.1 * ((b - 1) ** 2 + (d - 1) ** 2) +
            19.8 * (b - 1) * (d - 1))


def powell(x):
    a, b, c, d = x
    return ((a + 10 * b) ** 2 + 5 * (c - d) ** 2 + (b - 2 * c) ** 4 +
            10 * (a - d) ** 4)


def ackley(x):
    n = len(x)
    s1 = sum(v * v for v in x)
    s2 = sum(math.cos(2 * math.pi * v) for v in x)
    return (-20 * math.exp(-0.2 * math.sqrt(s1 / n)) - math.exp(s2 / n) + 20 +
            math.e)


F = classicbench.Function
MORE = [
    F("michalewicz2", "Michalewicz 2-D", michalewicz, [(0, math.pi)] * 2,
      -1.8013034100985534, [[2.2029055198, 1.5707963268]]),
    F("michalewicz5", "Michalewicz 5-D", michalewicz, [(0, math.pi)] * 5,
      -4.6876581790881495,
      [[2.2029055196, 1.5707963263, 1.2849915740, 1.9230584692,
        1.7204697727]]),
    F("styblinski3", "Styblinski-Tang 3-D", styblinski_tang, [(-5, 5)] * 3,
      -117.49849711131426, [[-2.903534018] * 3]),
    F("schwefel2", "Schwefel 2-D", schwefel, [(-500, 500)] * 2,
      -837.9657745448676, [[420.9687465] * 2]),
    F("beale", "Beale", beale, [(-4.5, 4.5)] * 2, 0.0, [[3, 0.5]]),
    F("holder", "Hölder table", holder_table, [(-10, 10)] * 2,
      -19.208502567886747, [[8.0550234712, 9.6645900173]]),
    F("eggholder", "Eggholder", eggholder, [(-512, 512)] * 2,
      -959.6406627208507, [[512, 404.2318051457]]),
    F("cross", "Cross-in-tray", cross_in_tray, [(-10, 10)] * 2,
      -2.0626118708227392, [[1.3494066661, 1.3494066661]]),
    F("mccormick", "McCormick", mccormick, [(-1.5, 4), (-3, 4)],
      -1.9132229549810367, [[-0.5471975512, -1.5471975512]]),
    F("colville", "Colville", colville, [(-10, 10)] * 4, 0.0, [[1, 1, 1, 1]]),
    F("powell", "Powell", powell, [(-4, 5)] * 4, 0.0, [[0, 0, 0, 0]]),
    F("ackley3", "Ackley 3-D", ackley, [(-32.768, 32.768)] * 3, 0.0,
      [[0, 0, 0]]),
]

if __name__ == "__main__":
    # The runner reads its functions from these two names, in its workers
    # too (they are forked from this process).
    classicbench.FUNCTIONS[:] = MORE
    classicbench.BY_KEY.clear()
    classicbench.BY_KEY.update({f.key: f for f in MORE})
    sys.exit(io.main_guard(classicbench.main))
