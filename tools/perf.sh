#!/usr/bin/env bash
# Whole-process performance figures of pelvaro, each beside the same figure
# of a baseline build and as a ratio to it:
#   - one level, defaults and -Eps 0.001_: trials, solve time, us per trial,
#     peak memory growth per stored interval (sequential runner);
#   - the program itself under mpiexec -n 1: the solve time it prints, with
#     and without its files and progress lines, the median of the repeats;
#   - the cliff: -r 10 -MaxNumOfPoints 1100000_, cost per iteration past
#     1,048,575 intervals against the cost before;
#   - the process tree: 3_0_ on 4 processes and 2_3_0_ on 9, speedup over
#     the same nested search run sequentially, on all cores and on 2.
# Usage: tools/perf.sh [-b REVISION] [-r REPEATS] [--no-cliff-baseline]
#        [--no-tree]
# With -b, the baseline revision is built from `git archive` into a temporary
# directory with this tree's bench/, so both builds have the same runner
# (the baseline must have the sequential search in its library, src/nested.h);
# nothing in the work tree is touched. Without it only this tree is measured
# (the cliff and tree figures are ratios within this build anyway).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_rev=
repeats=3
cliff_base=1
tree=1
while [ $# -gt 0 ]; do
  case "$1" in
    -b) base_rev="$2"; shift 2 ;;
    -r) repeats="$2"; shift 2 ;;
    --no-cliff-baseline) cliff_base=0; shift ;;
    --no-tree) tree=0; shift ;;
    *) echo "usage: $0 [-b REVISION] [-r REPEATS] [--no-cliff-baseline] [--no-tree]" >&2; exit 2 ;;
  esac
done
. "$root/tools/env.sh"
py=/usr/bin/python3
work="$(mktemp -d /tmp/pelvaro-perf-XXXXXX)"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc)"

build() {  # build SOURCE DIR
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DPELVARO_BUILD_TESTS=OFF \
    -DPELVARO_BUILD_BENCHMARKS=ON > "$2.log" 2>&1
  cmake --build "$2" -j"$jobs" --target pelvaro pelvaro-nested >> "$2.log" 2>&1 \
    || { echo "build of $1 failed, see $2.log" >&2; tail -20 "$2.log" >&2; exit 1; }
}

if [ -n "$base_rev" ]; then
  echo "== building baseline $base_rev and this tree (Release)"
  mkdir -p "$work/base-src"
  git -C "$root" archive "$base_rev" | tar -x -C "$work/base-src"
  rm -rf "$work/base-src/bench" && cp -r "$root/bench" "$work/base-src/bench"
  [ -f "$work/base-src/src/nested.h" ] || {
    echo "baseline $base_rev has no src/nested.h, which this tree's runner needs" >&2
    exit 2
  }
  build "$work/base-src" "$work/base"
else
  echo "== building this tree (Release; no baseline, see -b)"
  cliff_base=0
fi
build "$root" "$work/new"
builds=(new); [ -n "$base_rev" ] && builds=(base new)

# field NAME TEXT: the number after "NAME = "
field() { awk -v k="$1" 'index($0, k " = ") == 1 { sub(".*= ", ""); print $1; exit }' <<< "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# best NEW|BASE ARGS...: the run with the least solve time of $repeats
best() {
  local which="$1"; shift; local best_out="" best_t=1e9
  for _ in $(seq "$repeats"); do
    local out; out="$(cd "$work" && "$work/$which/bench/pelvaro-nested" "$@")"
    local t; t="$(field "Solve time" "$out")"
    if awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then best_t="$t"; best_out="$out"; fi
  done
  echo "$best_out"
}

one_level() {  # label ARGS...
  local label="$1"; shift
  local n trials tn un mn
  n="$(best new "$@")"
  trials="$(field NumberOfTrials "$n")"
  tn="$(field "Solve time" "$n")"
  un="$(awk -v t="$tn" -v n="$trials" 'BEGIN { printf "%.2f", t / n * 1e6 }')"
  mn="$(grep -o '[0-9.]* bytes per interval' <<< "$n" | cut -d' ' -f1)"
  if [ -z "$base_rev" ]; then
    printf "%-22s %9s trials | solve %8.3f s | %5s us/trial | %6s B/interval\n" \
      "$label" "$trials" "$tn" "$un" "$mn"
    return
  fi
  local b tb ub mb
  b="$(best base "$@")"
  [ "$trials" = "$(field NumberOfTrials "$b")" ] || echo "!! trial counts differ"
  tb="$(field "Solve time" "$b")"
  ub="$(awk -v t="$tb" -v n="$trials" 'BEGIN { printf "%.2f", t / n * 1e6 }')"
  mb="$(grep -o '[0-9.]* bytes per interval' <<< "$b" | cut -d' ' -f1)"
  printf "%-22s %9s trials | solve %8.3f s -> %8.3f s (x%s) | %5s -> %5s us/trial | %6s -> %6s B/interval\n" \
    "$label" "$trials" "$tb" "$tn" "$(ratio "$tb" "$tn")" "$ub" "$un" "$mb" "$mn"
}

echo
echo "== one level (sequential runner, best of $repeats; +state: with the state file"
echo "   blocks of rank 0; memory: peak growth per stored interval, queue array included)"
one_level "defaults" -Eps 0.01_
one_level "-Eps 0.001_" -Eps 0.001_
one_level "-Eps 0.001_ +state" -Eps 0.001_ -State state.dat
one_level "-r 3.5" -r 3.5

# The program itself under the launcher (its standard output a terminal
# there), as a user runs it: the solve time it prints, median of $repeats,
# the builds' runs interleaved so that both see the same machine.
program() {  # label ARGS...
  local label="$1"; shift
  local which i
  declare -A med
  for which in "${builds[@]}"; do : > "$work/times-$which"; done
  for i in $(seq "$repeats"); do
    for which in "${builds[@]}"; do
      mkdir -p "$work/prog-$which"
      local args=() skip=0 a
      for a in "$@"; do
        # The baseline may lack the opt-in switch: it runs the default.
        if [ "$skip" = 1 ]; then skip=0; continue; fi
        if [ "$which" = base ] && [ "$a" = -KeepStateOpen ]; then skip=1; continue; fi
        args+=("$a")
      done
      (cd "$work/prog-$which" && mpiexec -n 1 "$work/$which/pelvaro" ${args[@]+"${args[@]}"}) \
        | awk '/^Solve time/ { print $4 }' >> "$work/times-$which"
    done
  done
  for which in "${builds[@]}"; do
    med[$which]="$(sort -n "$work/times-$which" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
  done
  if [ -n "$base_rev" ]; then
    local same="state identical"
    cmp -s "$work/prog-base/current_state.dat" "$work/prog-new/current_state.dat" || same="!! state differs"
    printf "%-40s solve %7.3f s -> %7.3f s (new/base %s) %s\n" "$label" "${med[base]}" "${med[new]}" \
      "$(ratio "${med[new]}" "${med[base]}")" "$same"
  else
    printf "%-40s solve %7.3f s\n" "$label" "${med[new]}"
  fi
}
echo
echo "== one level, the program itself (mpiexec -n 1, median of $repeats; the baseline"
echo "   runs the default where this tree has an opt-in switch)"
program "defaults"
program "-Eps 0.001_" -Eps 0.001_
program "-Eps 0.001_ -KeepStateOpen yes" -Eps 0.001_ -KeepStateOpen yes
program "-Eps 0.001_ -StatePeriod 0 -ProgressLines no" -Eps 0.001_ -StatePeriod 0 -ProgressLines no

# The cliff: seconds per iteration over two windows, read from the progress
# lines as they come (line-buffered), before and past 1,048,575 intervals.
cliff() {  # which
  mkdir -p "$work/cliff-$1"
  (cd "$work/cliff-$1" && stdbuf -oL "$work/$1/pelvaro" -r 10 -MaxNumOfPoints 1100000_ | "$py" -c '
import re, sys, time
marks = {998000: None, 1048000: None, 1050000: None, 1099990: None}
start = time.monotonic()
for line in sys.stdin:
    m = re.match(r"process 0, iteration (\d+)", line)
    if m and int(m.group(1)) in marks:
        marks[int(m.group(1))] = time.monotonic()
before = (marks[1048000] - marks[998000]) / 50000 * 1e6
after = (marks[1099990] - marks[1050000]) / 49990 * 1e6
print("%.2f %.2f %.1f" % (before, after, time.monotonic() - start))
')
}
echo
echo "== the cliff: -r 10 -MaxNumOfPoints 1100000_ (us per iteration before / past 1,048,575 intervals)"
read -r nb na nt <<< "$(cliff new)"
printf "new   %7s before, %7s past: past/before = %s (whole run %s s)\n" "$nb" "$na" "$(ratio "$na" "$nb")" "$nt"
if [ "$cliff_base" = 1 ]; then
  read -r bb ba bt <<< "$(cliff base)"
  printf "base  %7s before, %7s past: past/before = %s (whole run %s s)\n" "$bb" "$ba" "$(ratio "$ba" "$bb")" "$bt"
  printf "past the cliff, new is x%s faster per iteration\n" "$(ratio "$ba" "$na")"
  cmp -s "$work/cliff-base/current_state.dat" "$work/cliff-new/current_state.dat" \
    && echo "state files identical" || echo "!! state files differ"
fi

tree_run() {  # label processes cpus ARGS...
  local label="$1" procs="$2" cpus="$3"; shift 3
  local seq par=1e9
  seq="$(field "Solve time" "$(best new "$@")")"
  for _ in $(seq "$repeats"); do
    local out t
    if [ "$cpus" = all ]; then
      out="$(cd "$work" && mpiexec -n "$procs" "$work/new/pelvaro" "$@")"
    else
      out="$(cd "$work" && taskset -c "$cpus" mpiexec -n "$procs" "$work/new/pelvaro" "$@")"
    fi
    t="$(field "Solve time" "$out")"
    par="$(awk -v a="$t" -v b="$par" 'BEGIN { print (a < b) ? a : b }')"
  done
  printf "%-34s cpus %-4s sequential %7.3f s, tree %7.3f s: speedup %s\n" "$label" "$cpus" "$seq" "$par" "$(ratio "$seq" "$par")"
}
if [ "$tree" = 1 ]; then
  T2="-NumOfTaskLevels 2 -DimInTaskLevel 2_2_ -ChildInProcLevel 3_0_ -MaxNumOfPoints 500_8000_ -Eps 0.00001_0.00001_"
  T3="-NumOfTaskLevels 3 -DimInTaskLevel 2_1_1_ -ChildInProcLevel 2_3_0_ -MaxNumOfPoints 100_100_300_ -Eps 0.00001_0.0000001_0.0000001_"
  echo
  echo "== the process tree (this build; best of $repeats)"
  echo "   3_0_:   $T2"
  echo "   2_3_0_: $T3"
  # shellcheck disable=SC2086
  tree_run "3_0_ on 4 processes (3 leaves)" 4 all $T2
  # shellcheck disable=SC2086
  tree_run "2_3_0_ on 9 processes (6 leaves)" 9 all $T3
  # shellcheck disable=SC2086
  tree_run "3_0_ on 4 processes, 2 cores" 4 0,1 $T2
  # shellcheck disable=SC2086
  tree_run "2_3_0_ on 9 processes, 2 cores" 9 0,1 $T3
fi
