#!/usr/bin/python3
"""Operating characteristic of a test class: the share of its functions
solved within k trials, against k.

    scripts/plot_operating.py runs.csv -o operating.png \\
        [--class gkls-2d-simple]

runs.csv is the per-run table of the class runner (scripts/classbench.py):
columns class, method, function, solved_at (the number of the first trial
that passes the success test, empty when no trial did), budget,
evaluations, best_value. One curve per method, over a logarithmic trials
axis (--linear-x for a linear one); with several classes in the file,
--class picks one. Writes a PNG of --size pixels.
"""

import argparse
import csv
import math
import sys

import pelvaro_io as io

COLUMNS = ["class", "method", "function", "solved_at", "budget",
           "evaluations", "best_value"]


def read_runs(path):
    """The rows of a per-run table as dicts; solved_at is an int or None."""
    try:
        with open(path, newline="") as f:
            reader = csv.DictReader(f)
            if reader.fieldnames is None or \
                    any(c not in reader.fieldnames for c in COLUMNS):
                raise io.ToolError("%s is not a class runner table (needs "
                                   "columns %s)" % (path, ",".join(COLUMNS)))
            rows = []
            for number, row in enumerate(reader, start=2):
                try:
                    row["solved_at"] = int(row["solved_at"]) \
                        if row["solved_at"] else None
                    row["budget"] = int(row["budget"])
                    row["function"] = int(row["function"])
                except ValueError:
                    raise io.ToolError("%s, line %d: a field is not a number"
                                       % (path, number))
                rows.append(row)
            return rows
    except OSError as e:
        raise io.ToolError("cannot read %s: %s" % (path, e.strerror))


def operating_curve(solved_at, count, budget):
    """Points (k, share) of the step curve: the share of count runs solved
    within k trials, for k from 0 to budget."""
    ks = sorted(k for k in solved_at if k is not None and k <= budget)
    xs, ys = [0], [0.0]
    for i, k in enumerate(ks, start=1):
        xs.append(k)
        ys.append(i / count)
    xs.append(budget)
    ys.append(len(ks) / count)
    return xs, ys


def plot(rows, output, size, title=None, log_x=True):
    """Draws the curves of rows (one class), one per method, into output;
    log_x: a logarithmic trials axis, which spreads out the early trials
    where the methods differ most."""
    methods = []
    for r in rows:
        if r["method"] not in methods:
            methods.append(r["method"])
    budget = max(r["budget"] for r in rows)
    left = 0
    if log_x:
        # The axis starts at the power of ten below the first solved run, not
        # at 1: the decades before it hold no step of any curve. It spans a
        # decade at least, so that a tiny budget still has an axis.
        solved_at = [r["solved_at"] for r in rows
                     if r["solved_at"] is not None
                     and r["solved_at"] <= budget]
        first = min(solved_at) if solved_at else 1
        left = min(10 ** math.floor(math.log10(max(first, 1))), budget / 10)
    fig = io.new_figure(size)
    ax = fig.add_subplot(1, 1, 1)
    for m in methods:
        mine = [r for r in rows if r["method"] == m]
        xs, ys = operating_curve([r["solved_at"] for r in mine], len(mine),
                                 budget)
        xs[0] = left
        solved = sum(r["solved_at"] is not None for r in mine)
        ax.step(xs, ys, where="post",
                label="%s: %d/%d" % (m, solved, len(mine)))
    ax.set_ylim(0, 1.02)
    ax.set_xlim(left, budget)
    if log_x:
        from matplotlib import ticker
        ax.set_xscale("log")
        # Trial counts read as plain numbers (10, 100, 1000), not powers;
        # an axis of two decades or less labels minor ticks between them too.
        ax.xaxis.set_major_formatter(ticker.FormatStrFormatter("%g"))
        ax.xaxis.set_minor_formatter(ticker.LogFormatter(
            labelOnlyBase=False, minor_thresholds=(2, 0.5)))
    ax.set_xlabel("trials (objective evaluations)")
    ax.set_ylabel("share of functions solved")
    ax.grid(True, which="both", alpha=0.3)
    ax.set_title(title or "operating characteristic")
    io.legend_under(fig, *ax.get_legend_handles_labels(), fontsize=9)
    io.save_figure(fig, output)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("runs", help="per-run table of the class runner")
    p.add_argument("-o", "--output", required=True, help="PNG to write")
    p.add_argument("--class", dest="klass", metavar="CLASS",
                   help="class to draw (needed when the table holds several)")
    p.add_argument("--log-x", dest="log_x", action="store_true",
                   default=True,
                   help="logarithmic trials axis (the default)")
    p.add_argument("--linear-x", dest="log_x", action="store_false",
                   help="linear trials axis")
    p.add_argument("--size", default="900x600",
                   help="WIDTHxHEIGHT pixels (900x600)")
    p.add_argument("--title", help="title of the picture")
    a = p.parse_args()
    io.pyplot()

    size = io.parse_size(a.size)
    rows = read_runs(a.runs)
    classes = sorted({r["class"] for r in rows})
    if a.klass:
        rows = [r for r in rows if r["class"] == a.klass]
        if not rows:
            raise io.ToolError("%s has no runs of class %s"
                               % (a.runs, a.klass))
    elif len(classes) > 1:
        raise io.ToolError("%s holds several classes (%s): give --class"
                           % (a.runs, ", ".join(classes)))
    elif not rows:
        raise io.ToolError("%s has no runs" % a.runs)
    plot(rows, a.output, size,
         a.title or "operating characteristic: %s" % rows[0]["class"],
         a.log_x)
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
