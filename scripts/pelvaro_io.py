"""Readers and helpers shared by the picture scripts and the class runner.

Owns the reading of pelvaro's trial log (CSV) and result document (JSON),
of the OpenMPI settings every launch runs with (mpi.env beside this file),
the evaluation of points through the evaluation command (pelvaro-eval or any
program that reads points from standard input, one per line with its
coordinates separated by commas, and prints one value per line), and the
writing of a figure to a PNG of an exact pixel size. Borrows matplotlib
(Debian's python3-matplotlib), always with the Agg backend, so no display is
needed; it is imported on first use, so that the readers and the class
runner's tables work in an interpreter without it.
"""

import csv
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys


class ToolError(Exception):
    """A refusal with a message for the user (bad file, missing program)."""


_pyplot = None


def pyplot():
    """matplotlib.pyplot on the Agg backend. Raises ToolError with a one-line
    message naming the interpreter to use when this one has no matplotlib:
    the python3 first on the PATH may not be Debian's, which holds
    python3-matplotlib."""
    global _pyplot
    if _pyplot is None:
        try:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot
        except ImportError:
            raise ToolError(matplotlib_missing())
        _pyplot = matplotlib.pyplot
    return _pyplot


def has_matplotlib():
    """Whether this interpreter can draw the pictures."""
    try:
        pyplot()
    except ToolError:
        return False
    return True


DEBIAN_PYTHON = "/usr/bin/python3"


def matplotlib_missing():
    """Why there is no picture and what to do, in one line."""
    here = os.path.realpath(sys.executable or "python3")
    debian = os.path.realpath(DEBIAN_PYTHON)
    if here == debian or not os.access(DEBIAN_PYTHON, os.X_OK):
        return ("needs matplotlib, which %s lacks: install Debian's "
                "python3-matplotlib (tools/deps.sh)" % sys.executable)
    return ("needs matplotlib (Debian's python3-matplotlib), which %s lacks; "
            "run it with %s" % (sys.executable, DEBIAN_PYTHON))


def read_trial_log(path):
    """Reads a trial log into a dict of columns.

    Keys: "trial", "iteration", "evaluations" (lists of int), "x", "value"
    (lists of float; a trial without a value is nan), "y" (a list of the
    points, each a list of N floats), "index" (a list of int: the function
    at which each trial's evaluation stopped, the number of constraints for
    a feasible trial, -2 for none; None for a log of a run without
    constraints, which has no index column) and "header" (the "# name =
    value" lines before the columns, as a dict of texts; empty for a log of
    the format without them). A torn last line (no line break at its end, or
    fewer fields: what a run killed while it wrote leaves) is left out.
    Raises ToolError for a file that is not a trial log.
    """
    try:
        with open(path, newline="") as f:
            text = f.read()
    except OSError as e:
        raise ToolError("cannot read trial log %s: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise ToolError("%s is not a trial log (not text)" % path)
    lines = text.split("\n")
    # After the last line break: empty, or a line cut short.
    torn = lines.pop()
    header = {}
    first = 0
    version = re.fullmatch(r"# pelvaro trial log ([0-9]+)", lines[0]) \
        if lines else None
    if version and int(version.group(1)) > 2:
        raise ToolError("%s is of trial log format %s; this script reads "
                        "formats 1 and 2" % (path, version.group(1)))
    while first < len(lines) and lines[first].startswith("#"):
        name, equals, value = lines[first][2:].partition(" = ")
        if first > 0 and equals:
            header[name] = value
        first += 1
    if first == len(lines):
        if torn == "" and first == 0:
            raise ToolError("trial log %s is empty" % path)
        raise ToolError("%s is not a trial log (no column line)" % path)
    rows = list(csv.reader(lines[first:]))
    head = rows[0]
    ys = [h for h in head if h.startswith("y") and h[1:].isdigit()]
    indexed = "index" in head
    expected = ["trial", "iteration", "x"] + ys + ["value"] + \
        (["index"] if indexed else []) + ["evaluations"]
    if head != expected or not ys:
        raise ToolError("%s is not a trial log (header %s)"
                        % (path, ",".join(head)))
    n = len(ys)
    if rows[1:] and len(rows[-1]) < len(head):
        rows.pop()
    log = {"trial": [], "iteration": [], "x": [], "y": [], "value": [],
           "evaluations": [], "index": [] if indexed else None,
           "header": header}
    for number, row in enumerate(rows[1:], start=first + 2):
        if len(row) != len(head):
            raise ToolError("%s, line %d: %d fields, expected %d"
                            % (path, number, len(row), len(head)))
        try:
            log["trial"].append(int(row[0]))
            log["iteration"].append(int(row[1]))
            log["x"].append(float(row[2]))
            log["y"].append([float(v) for v in row[3:3 + n]])
            log["value"].append(float(row[3 + n]))
            if indexed:
                log["index"].append(int(row[4 + n]))
            log["evaluations"].append(int(row[-1]))
        except ValueError:
            raise ToolError("%s, line %d: a field is not a number"
                            % (path, number))
    return log


def read_result(path):
    """Reads a result document; raises ToolError unless it is one."""
    try:
        with open(path) as f:
            doc = json.load(f)
    except OSError as e:
        raise ToolError("cannot read result %s: %s" % (path, e.strerror))
    except ValueError as e:
        raise ToolError("%s is not JSON: %s" % (path, e))
    if not isinstance(doc, dict) or doc.get("format") != "pelvaro-result":
        raise ToolError("%s is not a pelvaro result document" % path)
    return doc


MPI_ENV_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "mpi.env")


def read_mpi_env(path=MPI_ENV_FILE):
    """The NAME=value settings of an mpi.env file as a dict, in file order.

    Lines starting with '#' and empty lines are skipped; a value is the rest
    of its line, taken literally. Raises ToolError for a file that cannot be
    read or a line that is not NAME=value.
    """
    try:
        # Lines end at "\n" only, as tools/env.sh reads them.
        with open(path, newline="") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise ToolError("cannot read %s: %s" % (path, e.strerror))
    settings = {}
    for number, line in enumerate(lines, start=1):
        if line == "" or line.startswith("#"):
            continue
        name, equals, value = line.partition("=")
        if not equals or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise ToolError("%s, line %d is not NAME=value: %s"
                            % (path, number, line))
        settings[name] = value
    return settings


def mpi_environment(environ=None, path=MPI_ENV_FILE):
    """A copy of environ (os.environ by default) with the settings of mpi.env
    added, for the environment of an MPI job. A setting already in environ
    wins, so a user can override one for a run."""
    env = read_mpi_env(path)
    env.update(os.environ if environ is None else environ)
    return env


def best_so_far(values):
    """Running minimum of values; nan entries (no value) are skipped, and
    the minimum is nan until the first value."""
    out, best = [], math.inf
    for v in values:
        if not math.isnan(v) and v < best:
            best = v
        out.append(best if best < math.inf else math.nan)
    return out


def installed_program(name):
    """name in the bin directory of an install that holds this script
    (<prefix>/share/pelvaro/tools), or None."""
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.normpath(os.path.join(here, "..", "..", "..", "bin", name))
    return path if os.access(path, os.X_OK) else None


def find_evaluator(given=None):
    """The evaluation program: given, else $PELVARO_EVAL, else the one of the
    install holding this script, else pelvaro-eval on the PATH. Raises
    ToolError when none is found."""
    for candidate in (given, os.environ.get("PELVARO_EVAL"),
                      installed_program("pelvaro-eval"),
                      shutil.which("pelvaro-eval")):
        if candidate:
            return candidate
    raise ToolError("pelvaro-eval is not found: give --evaluator PATH "
                    "(or set PELVARO_EVAL)")


def evaluator_command(result, evaluator=None, command=None):
    """The command that evaluates the problem of a result document.

    command, when given, is a whole command line (split like a shell) and
    wins; otherwise pelvaro-eval with the problem's own options.
    """
    if command:
        return shlex.split(command)
    problem = (result or {}).get("problem") or {}
    if not problem.get("option") or not problem.get("value"):
        raise ToolError("the result names no problem: give --eval-command")
    dimension = problem.get("dimension") or result["parameters"]["dimension"]
    args = [find_evaluator(evaluator), problem["option"], problem["value"],
            "-Dimension", str(dimension)]
    if problem.get("data_dir"):
        args += ["-DataDir", problem["data_dir"]]
    return args


def evaluate(command, points, extra=()):
    """Output lines of the evaluation command for points (lists of floats),
    as floats: one value per point. extra is added to the command."""
    text = "".join(",".join(repr(float(c)) for c in p) + "\n" for p in points)
    command = list(command) + list(extra)
    try:
        run = subprocess.run(command, input=text, capture_output=True,
                             text=True, timeout=600)
    except OSError as e:
        raise ToolError("cannot run %s: %s" % (command[0], e.strerror))
    except subprocess.TimeoutExpired:
        raise ToolError("%s took too long" % " ".join(command))
    if run.returncode != 0:
        raise ToolError("%s failed: %s"
                        % (" ".join(command), run.stderr.strip()))
    lines = run.stdout.split("\n")[:len(points)]
    try:
        values = [float(v) for v in lines]
    except ValueError:
        raise ToolError("%s printed something that is not a number"
                        % " ".join(command))
    if len(values) != len(points):
        raise ToolError("%s printed %d values for %d points"
                        % (" ".join(command), len(values), len(points)))
    return values


def parse_size(text):
    """"WIDTHxHEIGHT" in pixels, both 100 to 10000."""
    try:
        w, h = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise ToolError("size %r is not WIDTHxHEIGHT" % text)
    if not (100 <= w <= 10000 and 100 <= h <= 10000):
        raise ToolError("size %r is out of range (100 to 10000 pixels)" % text)
    return w, h


def new_figure(size, dpi=100):
    """A figure of exactly size = (width, height) pixels at dpi."""
    w, h = size
    return pyplot().figure(figsize=(w / dpi, h / dpi), dpi=dpi)


def legend_under(fig, handles, labels, fontsize=8):
    """Puts the legend along the bottom of fig, outside every axes, so that
    it covers no data, and lays the figure out above it (the final layout:
    call it last). Its entries take as few rows as the figure's width
    holds, spread evenly over the rows."""
    n = len(handles)
    if n == 0:
        fig.tight_layout()
        return None
    renderer = fig.canvas.get_renderer()

    def place(columns):
        return fig.legend(handles, labels, loc="lower center",
                          bbox_to_anchor=(0.5, 0.005), ncol=columns,
                          fontsize=fontsize, frameon=False,
                          handlelength=2.2, columnspacing=1.6)

    columns = n
    while columns > 1:
        legend = place(columns)
        fits = legend.get_window_extent(renderer).width \
            <= 0.96 * fig.bbox.width
        legend.remove()
        if fits:
            break
        columns -= 1
    rows = -(-n // columns)
    legend = place(-(-n // rows))
    height = legend.get_window_extent(renderer).height + 6
    fig.tight_layout(rect=(0, min(height / fig.bbox.height, 0.5), 1, 1))
    return legend


def save_figure(fig, path, dpi=100):
    """Writes fig as a PNG of its exact pixel size (no tight cropping),
    through a temporary file renamed into place."""
    directory = os.path.dirname(os.path.abspath(path))
    temp = os.path.join(directory, "." + os.path.basename(path) + ".tmp")
    try:
        fig.savefig(temp, format="png", dpi=dpi)
        os.replace(temp, path)
    except OSError as e:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise ToolError("cannot write %s: %s" % (path, e.strerror))
    finally:
        pyplot().close(fig)


def main_guard(main):
    """Runs main(), turning a ToolError into a message and status 2."""
    try:
        return main()
    except ToolError as e:
        print("%s: %s" % (os.path.basename(sys.argv[0]), e), file=sys.stderr)
        return 2
