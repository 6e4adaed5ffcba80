#!/usr/bin/python3
"""Where a 2-D run searched: its trials over the level lines of the objective.

    scripts/plot_search.py --log trials.csv --result result.json \\
        -o search.png

The box, the best point, the known minimizer and the problem come from the
result document (pelvaro -Result), the trials from the trial log (pelvaro
-TrialLog). The level lines need the objective on a grid; it is evaluated by
pelvaro-eval with the problem's own options (--evaluator gives its path), or
by any command given with --eval-command that reads points from standard
input and prints their values. Without a result document, give --box and
--eval-command. Writes a PNG of --size pixels.
"""

import argparse
import sys

import pelvaro_io as io


def parse_box(text):
    try:
        a1, b1, a2, b2 = (float(v) for v in text.split(","))
    except ValueError:
        raise io.ToolError("box %r is not a1,b1,a2,b2" % text)
    if not (a1 < b1 and a2 < b2):
        raise io.ToolError("box %r needs a1 < b1 and a2 < b2" % text)
    return [a1, a2], [b1, b2]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--log", required=True, help="trial log of a 2-D run")
    p.add_argument("--result",
                   help="result document of the same run: box, best point, "
                        "known minimizer and problem")
    p.add_argument("-o", "--output", required=True, help="PNG to write")
    p.add_argument("--evaluator",
                   help="path of pelvaro-eval ($PELVARO_EVAL, the install's "
                        "or the PATH's otherwise)")
    p.add_argument("--eval-command",
                   help="whole command that reads points on standard input "
                        "and prints their values, instead of pelvaro-eval")
    p.add_argument("--box", help="a1,b1,a2,b2 when there is no result")
    p.add_argument("--grid", type=int, default=160,
                   help="grid points per side for the level lines (160)")
    p.add_argument("--levels", type=int, default=30,
                   help="number of level lines (30)")
    p.add_argument("--size", default="900x800",
                   help="WIDTHxHEIGHT pixels (900x800)")
    p.add_argument("--title", help="title instead of the problem name")
    a = p.parse_args()
    # matplotlib comes after io.pyplot(), which refuses in one line when
    # this interpreter has none.
    io.pyplot()
    from matplotlib.lines import Line2D

    size = io.parse_size(a.size)
    if not 10 <= a.grid <= 1000:
        raise io.ToolError("--grid must be 10 to 1000")
    log = io.read_trial_log(a.log)
    if not log["y"] or len(log["y"][0]) != 2:
        raise io.ToolError("%s is not the log of a 2-D run with trials"
                           % a.log)
    result = io.read_result(a.result) if a.result else None

    problem = (result or {}).get("problem") or {}
    if a.box:
        lower, upper = parse_box(a.box)
    elif problem.get("lower") and problem.get("upper"):
        lower, upper = problem["lower"], problem["upper"]
    else:
        raise io.ToolError("give --result or --box")
    command = io.evaluator_command(result, a.evaluator, a.eval_command)

    g = a.grid
    xs = [lower[0] + (upper[0] - lower[0]) * i / (g - 1) for i in range(g)]
    ys = [lower[1] + (upper[1] - lower[1]) * j / (g - 1) for j in range(g)]
    values = io.evaluate(command, [[x, y] for y in ys for x in xs])
    z = [values[j * g:(j + 1) * g] for j in range(g)]

    fig = io.new_figure(size)
    ax = fig.add_subplot(1, 1, 1)
    cs = ax.contour(xs, ys, z, levels=a.levels, cmap="viridis",
                    linewidths=0.7, zorder=1)
    fig.colorbar(cs, ax=ax, shrink=0.85, label="objective")
    tx = [y[0] for y in log["y"]]
    ty = [y[1] for y in log["y"]]
    # Small, half-transparent dots without edges: where trials crowd (at a
    # minimizer), the patch darkens with their number instead of turning
    # into one blot, and a lone trial still shows.
    ax.scatter(tx, ty, s=4, c="black", alpha=0.6, linewidths=0, zorder=3)
    handles = [Line2D([], [], linestyle="none", marker="o", markersize=4,
                      markerfacecolor="black", markeredgewidth=0, alpha=0.7)]
    labels = ["trials (%d)" % len(tx)]

    if result and (result.get("best") or {}).get("point"):
        best = result["best"]["point"]
        value = result["best"]["value"]
    else:
        finite = [(v, y) for v, y in zip(log["value"], log["y"]) if v == v]
        value, best = min(finite) if finite else (None, None)
    # The known minimizer and the best point are drawn above the trials,
    # which crowd around both: a hollow ring lets the crowd show through,
    # the filled star with a dark edge stands out on the dots and on the
    # white alike.
    ring = dict(marker="o", linestyle="none", markerfacecolor="none",
                markeredgecolor="red", markeredgewidth=1.8)
    star = dict(marker="*", linestyle="none", markerfacecolor="#ff2bd6",
                markeredgecolor="black", markeredgewidth=0.8)
    if problem.get("minimizer"):
        at = problem["minimizer"]
        ax.plot(at[0], at[1], markersize=24, zorder=4, clip_on=False, **ring)
        handles.append(Line2D([], [], markersize=11, **ring))
        labels.append("known minimizer")
    if best:
        ax.plot(best[0], best[1], markersize=15, zorder=5, clip_on=False,
                **star)
        handles.append(Line2D([], [], markersize=13, **star))
        labels.append("best %.6g" % value if value is not None else "best")

    ax.set_xlim(lower[0], upper[0])
    ax.set_ylim(lower[1], upper[1])
    ax.set_xlabel("y1")
    ax.set_ylabel("y2")
    name = a.title or problem.get("name") or problem.get("value") or a.log
    ax.set_title("%s: %d trials" % (name, len(tx)))
    io.legend_under(fig, handles, labels, fontsize=9)
    io.save_figure(fig, a.output)
    return 0


if __name__ == "__main__":
    sys.exit(io.main_guard(main))
