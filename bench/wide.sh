#!/usr/bin/env bash
# Time and memory per trial at 20 variables beside 4, in one run: the
# sequential runner (pelvaro-nested, the sample objective, which reads four
# coordinates whatever N is, so the figures are the engine's own cost) at a
# fixed number of trials (-Eps 1e-12 on every level, so the budgets end
# each search):
#   - one level: 4 coordinates at the default m 10 against 20 at m 2, the
#     largest m a level of 20 takes; 200,000 trials each;
#   - four levels, the budgets 20_10_10_100_ (200,000 trials): 1+1+1+1
#     coordinates against 5+5+5+5.
# Each figure is the median of REPEATS runs, the configurations interleaved
# (the machine is shared); us/trial is the solve time over the trials, peak
# KB the runner's maximum resident set (/usr/bin/time), B/interval the
# runner's peak growth during the search per interval stored by the top
# level (one level only). The ratio is the 20-variable figure over the
# 4-variable one.
# Usage: bench/wide.sh BUILD_DIR [REPEATS]
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [REPEATS]}"
repeats="${2:-3}"
runner="$build/bench/pelvaro-nested"
work="$(mktemp -d /tmp/pelvaro-wide-XXXXXX)"
trap 'rm -rf "$work"' EXIT

labels=("one level, N 4, m 10" "one level, N 20, m 2"
  "4 levels 1_1_1_1_" "4 levels 5_5_5_5_")
args=("-Dimension 4 -Eps 1e-12_ -MaxNumOfPoints 200000_"
  "-Dimension 20 -m 2 -Eps 1e-12_ -MaxNumOfPoints 200000_"
  "-DimInTaskLevel 1_1_1_1_ -ChildInProcLevel 1_1_1_0_ -Eps 1e-12_1e-12_1e-12_1e-12_ -MaxNumOfPoints 20_10_10_100_"
  "-DimInTaskLevel 5_5_5_5_ -ChildInProcLevel 1_1_1_0_ -Eps 1e-12_1e-12_1e-12_1e-12_ -MaxNumOfPoints 20_10_10_100_")

field() { awk -v k="$1" 'index($0, k " = ") == 1 { sub(".*= ", ""); print $1; exit }' "$2"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

for r in $(seq "$repeats"); do
  for i in "${!args[@]}"; do
    # shellcheck disable=SC2086
    /usr/bin/time -f "%M" -o "$work/rss" "$runner" ${args[$i]} > "$work/out"
    trials="$(field NumberOfTrials "$work/out")"
    t="$(field "Solve time" "$work/out")"
    echo "$trials" > "$work/trials-$i"
    awk -v t="$t" -v n="$trials" 'BEGIN { printf "%.4f\n", t / n * 1e6 }' >> "$work/us-$i"
    cat "$work/rss" >> "$work/kb-$i"
    grep -o '[0-9.]* bytes per interval' "$work/out" | cut -d' ' -f1 >> "$work/b-$i"
  done
done

printf "| %-22s | %8s | %9s | %8s | %10s |\n" run trials "us/trial" "peak KB" "B/interval"
printf "|%s|%s|%s|%s|%s|\n" "------------------------" "----------" "-----------" "----------" "------------"
for i in "${!args[@]}"; do
  us[$i]="$(median < "$work/us-$i")"
  kb[$i]="$(median < "$work/kb-$i")"
  b="$(median < "$work/b-$i")"
  [ "$i" -ge 2 ] && b="-"
  printf "| %-22s | %8s | %9s | %8s | %10s |\n" "${labels[$i]}" "$(cat "$work/trials-$i")" \
    "${us[$i]}" "${kb[$i]}" "$b"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "20 over 4 variables: one level us/trial x$(ratio "${us[1]}" "${us[0]}"), peak x$(ratio "${kb[1]}" "${kb[0]}");" \
  "four levels us/trial x$(ratio "${us[3]}" "${us[2]}"), peak x$(ratio "${kb[3]}" "${kb[2]}")"
