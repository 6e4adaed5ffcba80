#!/usr/bin/python3
"""The trials of pelvaro.minimize and of scipy.optimize.direct on one 2-D
function, side by side over its level lines.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_picture.py \
        [--function 17] [--r 3.0] [--eps 0.001] [-o trials.png]

The function is one of Grishagin's class; pelvaro runs with the given r and
eps, and SciPy's direct (its defaults otherwise) gets pelvaro's evaluation
count as its maxfun, so both panels show about as many trials. The known
global minimizer is the star, each search's best point the cross."""

import argparse

import matplotlib
matplotlib.use("Agg")  # a file, no display
import matplotlib.pyplot as plt
import numpy as np
from scipy.optimize import direct

import pelvaro


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--function", type=int, default=17)
    parser.add_argument("--r", type=float, default=3.0)
    parser.add_argument("--eps", type=float, default=0.001)
    parser.add_argument("-o", "--output", default="trials.png")
    args = parser.parse_args()

    problem = pelvaro.problems.grishagin(args.function)
    (a1, b1), (a2, b2) = problem.bounds

    ours = pelvaro.minimize(problem, problem.bounds, r=args.r, eps=args.eps)
    peer_points = []

    def recorded(x):
        peer_points.append(np.array(x, dtype=float))
        return problem(np.asarray(x, dtype=float))

    peer = direct(recorded, problem.bounds, maxfun=ours.nfev)
    peer_points = np.array(peer_points)

    grid1, grid2 = np.linspace(a1, b1, 201), np.linspace(a2, b2, 201)
    values = np.array([[problem(np.array([u, v])) for u in grid1] for v in grid2])

    figure, axes = plt.subplots(1, 2, figsize=(11, 5.2), sharey=True)
    panels = [
        (axes[0], ours.history.points, ours.x, ours.fun,
         f"pelvaro r {args.r:g} eps {args.eps:g}"),
        (axes[1], peer_points, peer.x, peer.fun, "scipy.optimize.direct"),
    ]
    for axis, points, best, fun, title in panels:
        axis.contour(grid1, grid2, values, levels=25, linewidths=0.6, cmap="viridis")
        axis.plot(points[:, 0], points[:, 1], ".", color="tab:red", markersize=2.5)
        axis.plot(*problem.minimizer, "*", color="black", markersize=14,
                  markerfacecolor="none", label="global minimizer")
        axis.plot(*best, "x", color="tab:blue", markersize=10, mew=2, label="best trial")
        axis.set_title(f"{title}: {len(points)} trials, best {fun:.4f}")
        axis.set_xlim(a1, b1)
        axis.set_ylim(a2, b2)
        axis.set_aspect("equal")
        axis.set_xlabel("x1")
    axes[0].set_ylabel("x2")
    axes[0].legend(loc="lower left", fontsize=8)
    figure.suptitle(f"{problem.name}: minimum {problem.minimum:.4f}")
    figure.tight_layout()
    figure.savefig(args.output, dpi=110)
    print(f"{args.output}: pelvaro {ours.nfev} trials, best {ours.fun:.6f}, "
          f"solved {problem.solved(ours.x)}; direct {len(peer_points)} trials, "
          f"best {peer.fun:.6f}, solved {problem.solved(peer.x)}")


if __name__ == "__main__":
    main()
