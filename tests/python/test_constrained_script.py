"""The constrained set's benchmark script with --tuned on two problems: the
problem with settings of its own runs them (a tree under mpiexec) and gets a
cell of its own; the other shares the one set's cell. g06 is the case that
tells them apart: the one set cannot solve it (no point of its curve lies
within the tolerance), its own settings do within the budget."""

import csv
import os
import subprocess
import sys

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts",
                      "constrainedbench.py")


def test_the_tuned_column_runs_a_problem_s_own_settings(tmp_path):
    done = subprocess.run(
        [sys.executable, SCRIPT, "--build", os.environ["BUILD_DIR"],
         "--mpiexec", os.environ["MPIEXEC"], "--problems", "g08,g06",
         "--budget", "12000", "--tuned", "--peers", "GN_ISRES", "--jobs", "3",
         "-o", str(tmp_path)],
        capture_output=True, text=True, timeout=500)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "| problem | budget | pelvaro | pelvaro tuned | GN_ISRES |"
    rows = {cells[0]: cells[1:] for cells in
            ([c.strip() for c in line.strip("|").split("|")] for line in lines[2:])}
    assert set(rows) == {"g08", "g06", "solved"}
    budget, pelvaro, tuned, _ = rows["g08"]
    assert budget == "12000" and pelvaro != "-" and tuned == pelvaro
    budget, pelvaro, tuned, _ = rows["g06"]
    assert pelvaro == "-"
    assert 1 <= int(tuned) <= 12000

    with open(tmp_path / "runs.csv") as f:
        runs = list(csv.DictReader(f))
    tuned_runs = [r for r in runs if r["method"] == "pelvaro tuned"]
    assert [r["problem"] for r in tuned_runs] == ["g06"]
    # The tree's trials count the evaluations of both levels, up to the budget
    # and the end of the last inner search.
    assert int(tuned_runs[0]["evaluations"]) >= int(tuned_runs[0]["solved_at"])
