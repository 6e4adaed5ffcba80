"""The peers' benchmark script on a few functions with small budgets: its
table is well formed and its counts are consistent (its figures are not
checked: they are the benchmark's results), and the picture script writes a
PNG."""

import os
import re
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(__file__), "..", "..", "bench")
BUDGETS = {"4-D sample, f < 0.01": 2000, "Grishagin": 300, "GKLS 3-D hard": 1000}
METHODS = ["pelvaro r 2.3 eps 0.01", "pelvaro r 2.3 eps 1e-07",
           "scipy.optimize.direct", "NLopt GN_DIRECT_L"]


def test_the_table_has_a_consistent_row_per_set_and_method():
    done = subprocess.run(
        [sys.executable, os.path.join(BENCH, "python_peers.py"), "--functions", "1-3",
         "--sample-budget", "2000", "--grishagin-budget", "300",
         "--gkls-budget", "1000", "--jobs", "4"],
        capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "| problems | budget | method | solved | mean trials to solve |"
    assert lines[1] == "|---|---|---|---|---|"
    rows = [[cell.strip() for cell in line.strip("|").split("|")] for line in lines[2:]]
    assert [row[0] for row in rows] == [name for name in BUDGETS for _ in range(4)]
    methods = [row[2] for row in rows]
    assert methods[0:4] == METHODS
    assert methods[4:8] == METHODS[:1] + ["pelvaro r 3.0 eps 1e-07"] + METHODS[2:]
    assert methods[8:12] == METHODS[:1] + ["pelvaro r 4.4 eps 1e-07"] + METHODS[2:]
    for name, budget, _, solved, mean in rows:
        assert int(budget) == BUDGETS[name]
        match = re.fullmatch(r"(\d+) / (\d+)", solved)
        assert match, solved
        count, functions = int(match[1]), int(match[2])
        assert functions == (1 if name.startswith("4-D") else 3)
        assert 0 <= count <= functions
        if count == 0:
            assert mean == "-"
        else:
            assert 1 <= float(mean) <= int(budget)


def test_the_picture_script_writes_a_png(tmp_path):
    output = tmp_path / "trials.png"
    done = subprocess.run(
        [sys.executable, os.path.join(BENCH, "python_picture.py"), "--eps", "0.01",
         "-o", str(output)],
        capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"{output}: pelvaro ")
    with open(output, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"
