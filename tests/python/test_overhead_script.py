"""The overhead benchmark script runs and reports its three searches (its
figures are not checked: they are timings)."""

import os
import subprocess
import sys

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python_overhead.py")


def test_the_script_reports_every_search():
    done = subprocess.run([sys.executable, SCRIPT, "--repeats", "1", "--eps", "0.05"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].split() == ["search", "evaluations", "seconds", "us/evaluation"]
    names = [line[:42].strip() for line in lines[1:6]]
    assert names == ["pelvaro, problem in C++", "pelvaro, Python function",
                     "scipy.optimize.direct, Python function",
                     "pelvaro, trivial Python function",
                     "scipy.optimize.direct, trivial function"]
    evaluations = [int(line[42:].split()[0]) for line in lines[1:6]]
    # Both pelvaro searches are the same search.
    assert evaluations[0] == evaluations[1] > 0
    assert 0 < evaluations[2] <= evaluations[1] + 10
    # The trivial function's searches are held to the same budget.
    assert 0 < evaluations[3] <= evaluations[1]
    assert 0 < evaluations[4] <= evaluations[1] + 10
    assert lines[6].startswith("overhead with the trivial function, pelvaro / SciPy: ")
