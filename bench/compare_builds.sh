#!/usr/bin/env bash
# Cost per trial of the plain 4-D run in two builds (Release, with
# -DPELVARO_BUILD_BENCHMARKS=ON), the runs interleaved, REPEATS each: the
# sequential runner at -Eps 0.001_ and at a budget of 1,000,000 trials, and
# the program under mpiexec -n 1 without files; the median and the least
# of the repeats, their ratios after/before, and the runner's peak
# resident memory (/usr/bin/time). "!! trials differ" would mean the builds
# search differently.
# Usage: bench/compare_builds.sh BASE_BUILD NEW_BUILD [REPEATS]
set -euo pipefail
base="${1:?usage: $0 BASE_BUILD NEW_BUILD [REPEATS]}"; new="${2:?}"; repeats="${3:-5}"
work="$(mktemp -d /tmp/pelvaro-cmp-XXXXXX)"; trap 'rm -rf "$work"' EXIT
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/env.sh"
field() { awk -v k="$1" 'index($0, k " = ") == 1 { sub(".*= ", ""); print $1; exit }' "$2"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for r in $(seq "$repeats"); do
  for b in base new; do
    dir="$base"; [ "$b" = new ] && dir="$new"
    for cfg in "d:-Eps 0.001_" "e:-Eps 1e-12_ -MaxNumOfPoints 1000000_"; do
      tag="${cfg%%:*}"; a="${cfg#*:}"
      /usr/bin/time -f "%M" -o "$work/rss" "$dir/bench/pelvaro-nested" $a > "$work/out"
      n="$(field NumberOfTrials "$work/out")"; t="$(field "Solve time" "$work/out")"
      echo "$n" > "$work/n-$b-$tag"
      awk -v t="$t" -v n="$n" 'BEGIN { printf "%.4f\n", t / n * 1e6 }' >> "$work/us-$b-$tag"
      cat "$work/rss" >> "$work/kb-$b-$tag"
    done
    mkdir -p "$work/p-$b"
    (cd "$work/p-$b" && mpiexec -n 1 "$dir/pelvaro" -Eps 0.001_ -StatePeriod 0 -ProgressLines no) > "$work/pout"
    n="$(awk '/^NumberOfTrials/ { print $3 }' "$work/pout")"; t="$(awk '/^Solve time/ { print $4 }' "$work/pout")"
    echo "$n" > "$work/n-$b-p"
    awk -v t="$t" -v n="$n" 'BEGIN { printf "%.4f\n", t / n * 1e6 }' >> "$work/us-$b-p"
    echo 0 >> "$work/kb-$b-p"
  done
done
printf "| run | trials | us/trial before (median, min) | us/trial after (median, min) | after/before (median, min) | peak KB before | peak KB after |\n|---|---|---|---|---|---|---|\n"
for tag in d e p; do
  case $tag in d) l="pelvaro-nested -Eps 0.001_";; e) l="pelvaro-nested -Eps 1e-12_ -MaxNumOfPoints 1000000_";; p) l="mpiexec -n 1 pelvaro -Eps 0.001_ -StatePeriod 0 -ProgressLines no";; esac
  ub="$(median < "$work/us-base-$tag")"; un="$(median < "$work/us-new-$tag")"
  mb="$(sort -n "$work/us-base-$tag" | head -1)"; mn="$(sort -n "$work/us-new-$tag" | head -1)"
  kb="$(median < "$work/kb-base-$tag")"; kn="$(median < "$work/kb-new-$tag")"
  [ "$(cat "$work/n-base-$tag")" = "$(cat "$work/n-new-$tag")" ] || echo "!! trials differ"
  printf "| %s | %s | %s, %s | %s, %s | %s, %s | %s | %s |\n" "$l" "$(cat "$work/n-new-$tag")" "$ub" "$mb" "$un" "$mn" "$(awk -v a="$un" -v b="$ub" 'BEGIN{printf "%.3f", a/b}')" "$(awk -v a="$mn" -v b="$mb" 'BEGIN{printf "%.3f", a/b}')" "$kb" "$kn"
done
