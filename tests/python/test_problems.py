"""The problems module against pelvaro-eval: values, success tests, boxes and
the refusals of the catalogue."""

import subprocess

import numpy as np
import pytest

import pelvaro

# (factory, pelvaro-eval's -Problem and -Dimension)
PROBLEMS = [
    (lambda: pelvaro.problems.sample(), ["-Problem", "rastrigin", "-Dimension", "4"]),
    (lambda: pelvaro.problems.sample(2), ["-Problem", "rastrigin", "-Dimension", "2"]),
    (lambda: pelvaro.problems.grishagin(1), ["-Problem", "grishagin:1"]),
    (lambda: pelvaro.problems.grishagin(57), ["-Problem", "grishagin:57"]),
    (lambda: pelvaro.problems.gkls(2, "simple", 3), ["-Problem", "gkls-2d-simple:3"]),
    (lambda: pelvaro.problems.gkls(4, "hard", 9), ["-Problem", "gkls-4d-hard:9"]),
    (lambda: pelvaro.problems.gkls(6, "simple", 1), ["-Problem", "gkls-6d-simple:1"]),
    (lambda: pelvaro.problems.gkls(8, "hard", 50), ["-Problem", "gkls-8d-hard:50"]),
    (lambda: pelvaro.problems.gkls(10, "hard", 100), ["-Problem", "gkls-10d-hard:100"]),
]
IDS = ["sample", "sample-2d", "grishagin-1", "grishagin-57", "gkls-2d-simple-3",
       "gkls-4d-hard-9", "gkls-6d-simple-1", "gkls-8d-hard-50", "gkls-10d-hard-100"]


def points_of(p):
    """The box's corners' neighbourhood, its centre, the minimizer and a few
    fixed points inside."""
    low, high = np.array(p.bounds).T
    rng = np.random.default_rng(7)
    inside = low + (high - low) * rng.random((5, p.dimension))
    return np.vstack([inside, (low + high) / 2, p.minimizer, p.minimizer + 0.015])


def evaluate(eval_binary, args, points, what):
    text = "".join(",".join(repr(float(v)) for v in pt) + "\n" for pt in points)
    done = subprocess.run([eval_binary, *args, "-Print", what], input=text,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


@pytest.mark.parametrize("factory,args", PROBLEMS, ids=IDS)
def test_values_and_verdicts_are_pelvaro_evals(eval_binary, factory, args):
    p = factory()
    points = points_of(p)
    values = evaluate(eval_binary, args, points, "value")
    assert [p(pt) for pt in points] == [float(v) for v in values]
    solved = evaluate(eval_binary, args, points, "solved")
    assert [p.solved(pt) for pt in points] == [v == "1" for v in solved]
    assert p.solved(p.minimizer)
    assert p.minimum == pytest.approx(p(p.minimizer), abs=1e-6)


def test_boxes_and_minimizers():
    assert pelvaro.problems.sample().bounds == [(-2.2, 1.8)] * 4
    assert np.array_equal(pelvaro.problems.sample(3).minimizer, np.zeros(3))
    assert pelvaro.problems.grishagin(1).bounds == [(0.0, 1.0)] * 2
    g = pelvaro.problems.gkls(3, "hard", 1)
    assert g.bounds == [(-1.0, 1.0)] * 3 and g.minimum == -1 and g.dimension == 3
    assert g.solved_in_box(g.minimizer)
    with pytest.raises(ValueError, match="Delta-box"):
        pelvaro.problems.grishagin(1).solved_in_box([0.5, 0.5])


@pytest.mark.parametrize("n", [6, 8, 10])
@pytest.mark.parametrize("kind", ["simple", "hard"])
def test_generated_classes_beyond_five(n, kind):
    g = pelvaro.problems.gkls(n, kind, 7)
    assert g.dimension == n and g.name == "gkls-%dd-%s:7" % (n, kind)
    assert g.bounds == [(-1.0, 1.0)] * n
    x = g.minimizer
    assert x.shape == (n,) and g.minimum == -1 and g(x) == -1 and g.solved(x)
    # Within 0.02 in every coordinate; no Delta-box test is defined there.
    y = x.copy()
    y[-1] += 0.019 if y[-1] < 0 else -0.019
    assert g.solved(y) and g(y) > -1
    y[0] += 0.021 if y[0] < 0 else -0.021
    assert not g.solved(y)
    with pytest.raises(ValueError, match="Delta-box"):
        g.solved_in_box(x)
    with pytest.raises(ValueError, match="1-D sequence of %d" % n):
        g(x[:5])
    # The simple and the hard class share x* and differ in its ball.
    other = pelvaro.problems.gkls(n, "hard" if kind == "simple" else "simple", 7)
    assert np.array_equal(other.minimizer, x)


def test_a_search_of_a_problem_solves_it():
    g = pelvaro.problems.grishagin(1)
    r = pelvaro.minimize(g, g.bounds, eps=0.001)
    assert g.solved(r.x)


@pytest.mark.parametrize("make,text", [
    (lambda: pelvaro.problems.grishagin(0), "Problem number is out of range"),
    (lambda: pelvaro.problems.grishagin(101), "Problem number is out of range"),
    (lambda: pelvaro.problems.gkls(7, "hard", 1), "Problem is unknown"),
    (lambda: pelvaro.problems.gkls(10, "hard", 101), "Problem number is out of range"),
    (lambda: pelvaro.problems.gkls(3, "easy", 1), "kind must be"),
    (lambda: pelvaro.problems.sample(21), "Dimension is out of range"),
    (lambda: pelvaro.problems.grishagin(1, data_dir="/nonexistent"), "/nonexistent"),
    (lambda: pelvaro.problems.grishagin(1)([0.5]), "1-D sequence of 2"),
])
def test_refusals(make, text):
    with pytest.raises(ValueError, match=text):
        make()


def test_the_data_directory_can_be_given():
    import os
    data = os.path.join(os.path.dirname(__file__), "..", "..", "data")
    a = pelvaro.problems.grishagin(5, data_dir=data)
    b = pelvaro.problems.grishagin(5)
    assert a(np.array([0.25, 0.75])) == b(np.array([0.25, 0.75]))
