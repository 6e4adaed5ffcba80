#!/usr/bin/python3
"""Best value found against the number of objective evaluations.

    scripts/plot_convergence.py trials.csv [more.csv ...] -o convergence.png

One curve per trial log (pelvaro -TrialLog), any dimension and any number of
levels: the x axis is the log's evaluations column, so a nested run counts
the evaluations of its child searches too. --result adds the known minimum
of the problem as a line; --gap plots the best value minus that minimum on a
logarithmic axis instead. Writes a PNG of --size pixels.
"""

import argparse
import math
import os
import sys

import pelvaro_io as io


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("logs", nargs="+", help="trial logs")
    p.add_argument("-o", "--output", required=True, help="PNG to write")
    p.add_argument("--labels",
                   help="comma-separated curve labels, one per log (the "
                        "file names)")
    p.add_argument("--result",
                   help="result document: the known minimum and the "
                        "problem's name")
    p.add_argument("--minimum", type=float,
                   help="the known minimum value (wins over --result's)")
    p.add_argument("--gap", action="store_true",
                   help="plot best - minimum on a log axis")
    p.add_argument("--log-x", action="store_true",
                   help="logarithmic evaluations axis")
    p.add_argument("--size", default="900x600",
                   help="WIDTHxHEIGHT pixels (900x600)")
    p.add_argument("--title", help="title of the picture")
    a = p.parse_args()
    io.pyplot()

    size = io.parse_size(a.size)
    labels = a.labels.split(",") if a.labels else [
        os.path.splitext(os.path.basename(f))[0] for f in a.logs]
    if len(labels) != len(a.logs):
        raise io.ToolError("%d labels for %d logs"
                           % (len(labels), len(a.logs)))
    minimum = a.minimum
    name = None
    if a.result:
        problem = io.read_result(a.result).get("problem") or {}
        name = problem.get("name")
        if minimum is None:
            minimum = problem.get("minimum")
    if a.gap and minimum is None:
        raise io.ToolError("--gap needs --result with a known minimum, or "
                           "--minimum")

    fig = io.new_figure(size)
    ax = fig.add_subplot(1, 1, 1)
    for path, label in zip(a.logs, labels):
        log = io.read_trial_log(path)
        if not log["trial"]:
            raise io.ToolError("trial log %s has no trials" % path)
        best = io.best_so_far(log["value"])
        x = log["evaluations"]
        if a.gap:
            # A gap of 0 (the minimum hit to the last digit) cannot be drawn
            # on a log axis; it is shown at a floor below every other gap.
            gaps = [b - minimum for b in best]
            positive = [g for g in gaps if g == g and g > 0]
            floor = min(positive) / 10 if positive else 1e-16
            y = [max(g, floor) if g == g else math.nan for g in gaps]
        else:
            y = best
        ax.step(x, y, where="post",
                label="%s (%d evaluations)" % (label, x[-1]))
    if minimum is not None and not a.gap:
        ax.axhline(minimum, color="black", linestyle="--", linewidth=0.8,
                   label="known minimum %.6g" % minimum)
    if a.gap:
        ax.set_yscale("log")
        ax.set_ylabel("best value - known minimum")
    else:
        ax.set_ylabel("best value found")
    if a.log_x:
        ax.set_xscale("log")
    ax.set_xlabel("objective evaluations")
    ax.grid(True, which="both", alpha=0.3)
    ax.set_title(a.title or ("convergence" + (": " + name if name else "")))
    io.legend_under(fig, *ax.get_legend_handles_labels(), fontsize=9)
    io.save_figure(fig, a.output)
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
