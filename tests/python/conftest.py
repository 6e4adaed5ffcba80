"""Shared fixtures of the module's tests: the module built by CMake (its
folder on PYTHONPATH), the programs it is compared with, and runs of the
program with a trial log. CTest sets PELVARO_BINARY, EVAL_BINARY and
MPIEXEC; the launcher's settings come in the environment as well."""

import csv
import os
import subprocess

import numpy as np
import pytest


def _program(name):
    path = os.environ.get(name)
    if not path:
        pytest.fail(f"{name} is not set: run these tests through CTest")
    return path


@pytest.fixture(scope="session")
def eval_binary():
    return _program("EVAL_BINARY")


class ProgramRun:
    """One run of the program: its console and its trial log as arrays."""

    def __init__(self, stdout, rows, dimension):
        self.stdout = stdout
        self.points = np.array([[float(r[f"y{j + 1}"]) for j in range(dimension)]
                                for r in rows]).reshape(len(rows), dimension)
        self.values = np.array([float(r["value"]) for r in rows])
        self.evaluations = np.array([int(r["evaluations"]) for r in rows])
        self.iterations = np.array([int(r["iteration"]) for r in rows])

    def field(self, name):
        """The number after 'name = ' in the console report."""
        for line in self.stdout.splitlines():
            if line.startswith(name + " = "):
                return line.split("=", 1)[1].strip()
        raise AssertionError(f"no '{name} = ' in the program's report")


@pytest.fixture(scope="session")
def run_program(tmp_path_factory):
    """run_program(processes, dimension, *args): the program under the
    launcher in a scratch directory, with -TrialLog."""
    pelvaro = _program("PELVARO_BINARY")
    mpiexec = _program("MPIEXEC")

    def run(processes, dimension, *args):
        work = tmp_path_factory.mktemp("run")
        log = work / "trials.csv"
        done = subprocess.run(
            [mpiexec, "-n", str(processes), pelvaro, *args, "-TrialLog", str(log),
             "-StatePeriod", "0", "-ProgressLines", "no"],
            cwd=work, capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        # The "#" lines before the columns name the run, not a trial.
        with open(log, newline="") as f:
            rows = list(csv.DictReader(line for line in f
                                       if not line.startswith("#")))
        return ProgramRun(done.stdout, rows, dimension)

    return run
