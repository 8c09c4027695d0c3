#!/usr/bin/env bash
# What graphics cost at scale, each as a ratio against a peer measured in
# the same run on the same machine:
#
#   bench/graphics_scale.sh BUILD_DIR [WORK_DIR]
#
# Cases (quor's listing to /dev/null, --json and --out into WORK_DIR):
#   default        10^6 observations of 10 variables in 1,000 BY groups,
#                  graphics on without --out or --json, against --graphics off
#                  (goal: at most 1.2 times its time and memory);
#   json groups    the same observations in 10^5 BY groups against 1,000,
#                  graphics on and --json (goal: at most 2 times the memory);
#   default groups (CASES=default5) the default case's runs in 10^5 BY
#                  groups (the same goal);
#   groups memory  (CASES=groups) the same observations in 10^5 BY groups
#                  against 1,000, with --graphics off and with the default
#                  (graphics on, no --out), each pair in turn (goal: at most
#                  1.2 times the memory);
#   json time      (CASES=jsontime) the 10^5 BY groups with --graphics off,
#                  with --json against without, the two in turn (goal: at
#                  most 1.5 times the time), and the document's size;
#   out groups     10^5 observations of one variable in 10^4 BY groups against
#                  100, with --out (goal: at most 2 times the memory, and at
#                  most 20 ms for each graph drawn);
#   one-sample     the default graphs of one variable of 10^6 observations
#                  with --out, from quor's start to its last file, against R
#                  reading the same CSV and drawing hist + density, boxplot
#                  and qqnorm to PNG files (goal: below 1 in time and memory);
#                  and the largest SVG file written (goal: at most 5 MB);
#   fit panel      the fit harness's fit and diagnostics graphs of a
#                  regression of 10^5 rows (goal: at most 2 s), and its
#                  largest SVG;
#   paired         (CASES=paired, or PAIRED=1) the default graphs of a paired
#                  analysis of 10^6 pairs with --out (summary panel,
#                  profiles, agreement and Q-Q plots), against R reading the
#                  same CSV and drawing hist + density and boxplot of the
#                  differences, segments for the profiles, plot(a, b) and
#                  qqnorm to PNG files (goal: at most 1 in time and memory);
#   two-sample     (CASES=two) the default graphs of two classes of 5 x 10^5
#                  observations each with --out;
#   crossover      (CASES=cross) the default graphs of an AB/BA crossover of
#                  10^6 subjects, the sequences alternating row by row, with
#                  --out (histograms, boxes, profiles over treatment,
#                  agreement and Q-Q plots).
# The size of every SVG file of the one-sample, fit, paired, two-sample and
# crossover cases is
# listed by graph (goal: none above 5 MB).
# Each case runs once (REPEAT=3 takes the median of three; the default case
# and its peer run in turn, and give their medians, fastest runs and means);
# the shell's clock gives wall-clock seconds,
# /usr/bin/time CPU seconds (user and system) and peak memory.
# CASES picks the cases to run (default "default json out one fit"); the
# CPU ratio is the steadier one on a loaded machine. KEEP=1 keeps the
# folders the graphs were written to. CPUS=LIST (taskset's form, say 0,3)
# runs every measured command on those CPUs only: on a larger machine, two
# of them give the runs a machine of two cores would see, and fewer CPUs of
# uneven speed for the step's thread to land on.
set -euo pipefail
build=$(cd "${1:?usage: graphics_scale.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/zav-graphics-scale}
repeat=${REPEAT:-1}
cases=" ${CASES:-default json out one fit} "
[[ ${PAIRED:-0} != 1 ]] || cases+="paired "
runs() { [[ $cases == *" $1 "* ]]; }
mkdir -p "$work"
quor=$build/app/quor
loop=$build/bench/bench_loop
harness=$build/tests/fit_harness
[[ -x $quor && -x $loop ]] || { echo "build quor and bench_loop in $build first" >&2; exit 2; }

[[ -s $work/e6g3.csv ]] || ! { runs default || runs json || runs groups; } || "$loop" generate "$work/e6g3.csv" 1000000 1000
[[ -s $work/e6g5.csv ]] || ! { runs json || runs jsontime || runs default5 || runs groups; } ||
  "$loop" generate "$work/e6g5.csv" 1000000 100000
[[ -s $work/e5g4.csv ]] || ! runs out || "$loop" generate "$work/e5g4.csv" 100000 10000 1
[[ -s $work/e5g2.csv ]] || ! runs out || "$loop" generate "$work/e5g2.csv" 100000 100 1
[[ -s $work/e6g0.csv ]] || ! runs one || "$loop" generate "$work/e6g0.csv" 1000000 1 1
[[ -s $work/e6p.csv ]] || ! runs paired || "$loop" generate "$work/e6p.csv" 1000000 1 2
[[ -s $work/e6g0.csv ]] || ! runs two || "$loop" generate "$work/e6g0.csv" 1000000 1 1
# A crossover: period 2 correlated with period 1 (normal, Box-Muller on a fixed sequence).
[[ -s $work/e6c.csv ]] || ! runs cross || awk 'BEGIN { srand(11); print "subject,seq,p1,p2,t1,t2";
  for (i = 1; i <= 1000000; ++i) { ab = i % 2; u = 1.5 + 0.3 * sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand());
    v = u + 0.1 + 0.2 * sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand());
    printf "%d,%s,%.5f,%.5f,%s,%s\n", i, ab ? "AB" : "BA", u, v, ab ? "A" : "B", ab ? "B" : "A" } }' >"$work/e6c.csv"
# A straight line with normal errors (Box-Muller on a fixed sequence).
[[ -s $work/reg5.csv ]] || ! runs fit || awk 'BEGIN { srand(7); print "x,y";
  for (i = 0; i < 100000; ++i) { x = rand() * 10; e = sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand());
    printf "%.6f,%.6f\n", x, 2 + 0.5 * x + e } }' >"$work/reg5.csv"

program() {  # program FILE DATA BY VARS
  { echo "BORVA DATA=$2;"; [[ -n $3 ]] && echo "   BY g;"; echo "   VAR $4;"; echo "RUN;"; } >"$1"
}
program "$work/e6g3.qor" e6g3 g "v0 v1 v2 v3 v4 v5 v6 v7 v8 v9"
program "$work/e6g5.qor" e6g5 g "v0 v1 v2 v3 v4 v5 v6 v7 v8 v9"
program "$work/e5g4.qor" e5g4 g v0
program "$work/e5g2.qor" e5g2 g v0
program "$work/e6g0.qor" e6g0 "" v0
printf 'BORVA DATA=e6p;\n   PAIRED v0*v1;\nRUN;\n' >"$work/e6p.qor"
printf 'BORVA DATA=e6g0;\n   CLASS c;\n   VAR v0;\nRUN;\n' >"$work/e6two.qor"
printf 'BORVA DATA=e6c;\n   VAR p1 p2 / CROSSOVER=(t1 t2);\nRUN;\n' >"$work/e6c.qor"

cat >"$work/onesample.R" <<'R'
# The default graphs of a one-sample analysis, as R draws them.
args <- commandArgs(TRUE); d <- read.csv(args[1]); x <- d$v0; out <- args[2]
png(file.path(out, "hist.png"), 640, 480); hist(x, freq = FALSE); lines(density(x)); dev.off()
png(file.path(out, "box.png"), 640, 480); boxplot(x, horizontal = TRUE); dev.off()
png(file.path(out, "qq.png"), 640, 480); qqnorm(x); qqline(x); dev.off()
R
cat >"$work/paired.R" <<'R'
# The default graphs of a paired analysis, as R draws them: the differences'
# histogram with its density and their box, the profiles (a segment per
# pair), the agreement of the two and the differences' normal Q-Q plot.
args <- commandArgs(TRUE); d <- read.csv(args[1]); a <- d$v0; b <- d$v1; x <- a - b; out <- args[2]
png(file.path(out, "summary.png"), 640, 480); layout(matrix(1:2), heights = c(3, 1))
hist(x, freq = FALSE); lines(density(x)); boxplot(x, horizontal = TRUE); dev.off()
png(file.path(out, "profiles.png"), 640, 480)
plot(c(1, 2), range(a, b), type = "n", xlab = "", ylab = "Response", xaxt = "n"); axis(1, 1:2, c("v0", "v1"))
segments(1, a, 2, b, col = "#3366AA10"); lines(c(1, 2), c(mean(a), mean(b)), lwd = 3, col = "red"); dev.off()
png(file.path(out, "agreement.png"), 640, 480); plot(a, b); abline(0, 1); dev.off()
png(file.path(out, "qq.png"), 640, 480); qqnorm(x); qqline(x); dev.off()
R

results=$work/graphics_results.txt
: >"$results"
# one_run COMMAND...: "wall peak-KiB cpu" of one run. The wall-clock time is
# read from the shell's clock in microseconds around the run (time's own
# figure comes in hundredths, too coarse for runs of a fifth of a second).
pin=()
[[ -z ${CPUS:-} ]] || pin=(taskset -c "$CPUS")
one_run() {
  local start=$EPOCHREALTIME
  "${pin[@]}" /usr/bin/time -f "%M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || true
  local end=$EPOCHREALTIME
  tail -1 "$work/time.txt" | awk -v start="$start" -v end="$end" '{ printf "%.4f %s %.2f\n", end - start, $1, $2 + $3 }'
}
# median_of KEY: "KEY wall peak-KiB cpu" of the median wall-clock run read.
median_of() { sort -n | awk -v key="$1" '{ r[NR] = $0 } END { print key, r[int((NR + 1) / 2)] }'; }
# mean_of KEY: "KEY wall peak-KiB cpu", each the mean of the runs read.
mean_of() { awk -v key="$1" '{ w += $1; m += $2; c += $3; ++n } END { printf "%s %.4f %.0f %.2f\n", key, w / n, m / n, c / n }'; }
# measure KEY COMMAND...: the median wall-clock run of REPEAT.
measure() {
  local key=$1; shift
  for ((k = 0; k < repeat; ++k)); do one_run "$@"; done | median_of "$key" >>"$results"
}
# measure_pair KEY_A KEY_B: the commands of the arrays pair_a and pair_b run
# in turn, A B A B ..., REPEAT times each, so that both meet the machine in
# the same state (the memory a run lets go is what the next one touches
# first, and a virtual machine charges again for pages it took back);
# each key's median run, as measure gives it, its fastest as KEY_min and
# the mean of its runs (each figure's own mean) as KEY_mean.
# The fastest runs are the peers to compare where the CPUs of a virtual
# machine differ in speed (the step's thread lands on one at random, and
# a slow one stretches the step and the graph work in it alike): the
# median then mixes runs on fast and slow CPUs, and with about as many of
# each it falls on either side at random. The mean weighs both kinds of
# run as they came, so that it settles as the runs grow in number.
measure_pair() {
  local k
  : >"$work/pair_a.txt"
  : >"$work/pair_b.txt"
  for ((k = 0; k < repeat; ++k)); do
    one_run "${pair_a[@]}" >>"$work/pair_a.txt"
    one_run "${pair_b[@]}" >>"$work/pair_b.txt"
  done
  median_of "$1" <"$work/pair_a.txt" >>"$results"
  median_of "$2" <"$work/pair_b.txt" >>"$results"
  sort -n "$work/pair_a.txt" | head -1 | sed "s/^/$1_min /" >>"$results"
  sort -n "$work/pair_b.txt" | head -1 | sed "s/^/$2_min /" >>"$results"
  mean_of "$1_mean" <"$work/pair_a.txt" >>"$results"
  mean_of "$2_mean" <"$work/pair_b.txt" >>"$results"
}
fresh() { rm -rf "$1" && mkdir -p "$1"; }
largest_svg() { find "$1" -name '*.svg' -printf '%s\n' | sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1048576 }'; }
graphs_in() { find "$1" -name '*.svg' | wc -l; }
sizes=$work/svg_sizes.txt
: >"$sizes"
# svg_sizes CASE DIR: each SVG file of DIR with its size in MB.
svg_sizes() { find "$2" -name '*.svg' -printf '%f %s\n' | sort | awk -v c="$1" '{ printf "  %-12s %-40s %8.2f MB\n", c, $1, $2 / 1048576 }' >>"$sizes"; }

if runs default; then
  pair_a=("$quor" "$work/e6g3.qor" --data "$work" --graphics off)
  pair_b=("$quor" "$work/e6g3.qor" --data "$work")
  measure_pair off default
fi
if runs json; then
  measure json3 "$quor" "$work/e6g3.qor" --data "$work" --json "$work/run.json"
  measure json5 "$quor" "$work/e6g5.qor" --data "$work" --json "$work/run.json"
  rm -f "$work/run.json"
fi
if runs default5; then
  pair_a=("$quor" "$work/e6g5.qor" --data "$work" --graphics off)
  pair_b=("$quor" "$work/e6g5.qor" --data "$work")
  measure_pair off5g default5
fi
if runs groups; then
  pair_a=("$quor" "$work/e6g5.qor" --data "$work" --graphics off)
  pair_b=("$quor" "$work/e6g3.qor" --data "$work" --graphics off)
  measure_pair groupsoff5 groupsoff3
  pair_a=("$quor" "$work/e6g5.qor" --data "$work")
  pair_b=("$quor" "$work/e6g3.qor" --data "$work")
  measure_pair groupsdefault5 groupsdefault3
fi
json_mb=""
if runs jsontime; then
  pair_a=("$quor" "$work/e6g5.qor" --data "$work" --graphics off)
  pair_b=("$quor" "$work/e6g5.qor" --data "$work" --graphics off --json "$work/run.json")
  measure_pair off5 jsonoff5
  json_mb=$(stat -c %s "$work/run.json" | awk '{ printf "%.0f", $1 / 1048576 }')
  rm -f "$work/run.json"
fi
graphs4=0 svg1=""
if runs out; then
  fresh "$work/out2"; measure out2 "$quor" "$work/e5g2.qor" --data "$work" --out "$work/out2"
  fresh "$work/out4"; measure out4 "$quor" "$work/e5g4.qor" --data "$work" --out "$work/out4"
  graphs4=$(graphs_in "$work/out4")
fi
if runs one; then
  fresh "$work/out1"; measure one "$quor" "$work/e6g0.qor" --data "$work" --out "$work/out1"
  svg1=$(largest_svg "$work/out1")
  svg_sizes one-sample "$work/out1"
  if command -v Rscript >/dev/null; then
    fresh "$work/outR"; measure R Rscript "$work/onesample.R" "$work/e6g0.csv" "$work/outR"
  fi
fi
svgfit=""
if runs fit && [[ -x $harness ]]; then
  fresh "$work/fit"; measure fit "$harness" fit --data "$work/reg5.csv" --model "y = x" --out "$work/fit"
  svgfit=$(largest_svg "$work/fit")
  svg_sizes fit "$work/fit"
fi
if runs paired; then
  fresh "$work/paired"; measure paired "$quor" "$work/e6p.qor" --data "$work" --out "$work/paired"
  svg_sizes paired "$work/paired"
  if command -v Rscript >/dev/null; then
    fresh "$work/pairedR"; measure pairedR Rscript "$work/paired.R" "$work/e6p.csv" "$work/pairedR"
  fi
fi
if runs two; then
  fresh "$work/two"; measure two "$quor" "$work/e6two.qor" --data "$work" --out "$work/two"
  svg_sizes two-sample "$work/two"
fi
if runs cross; then
  fresh "$work/cross"; measure cross "$quor" "$work/e6c.qor" --data "$work" --out "$work/cross"
  svg_sizes crossover "$work/cross"
fi
[[ ${KEEP:-0} == 1 ]] || rm -rf "$work/out2" "$work/out4" "$work/out1" "$work/outR" "$work/fit" "$work/paired" "$work/pairedR" "$work/two" \
  "$work/cross"

awk -v graphs4="$graphs4" -v svg1="$svg1" -v svgfit="$svgfit" -v json_mb="$json_mb" '
  { wall[$1] = $2; mem[$1] = $3 / 1024; cpu[$1] = $4 }
  function row(what, a, b, goal) {
    if (!(a in wall) || !(b in wall)) return
    printf "%-44s %8.3f %8.3f %9.0f %9.0f %7.2f %7.2f %7.2f %7.2f %7.2f  %s\n", what, wall[a], wall[b], mem[a], mem[b],
           wall[a] / wall[b], mem[a] / mem[b], cpu[a], cpu[b], (cpu[b] > 0 ? cpu[a] / cpu[b] : 0), goal
  }
  END {
    printf "%-44s %8s %8s %9s %9s %7s %7s %7s %7s %7s  %s\n", "case (A against B)", "A s", "B s", "A MiB", "B MiB", "time", "memory",
           "A cpu", "B cpu", "cpu", "goal"
    row("default against --graphics off", "default", "off", "<= 1.2, <= 1.2")
    row("  the same, fastest run of each", "default_min", "off_min", "<= 1.2, <= 1.2")
    row("  the same, mean of the runs", "default_mean", "off_mean", "<= 1.2, <= 1.2")
    row("default against --graphics off, 10^5 BY groups", "default5", "off5g", "<= 1.2, <= 1.2")
    row("  the same, fastest run of each", "default5_min", "off5g_min", "<= 1.2, <= 1.2")
    row("--json: 10^5 BY groups against 1,000", "json5", "json3", "memory <= 2")
    row("--graphics off: 10^5 BY groups against 1,000", "groupsoff5", "groupsoff3", "memory <= 1.2")
    row("default: 10^5 BY groups against 1,000", "groupsdefault5", "groupsdefault3", "memory <= 1.2")
    row("--json at 10^5 BY groups (graphics off), against without", "jsonoff5", "off5", "time <= 1.5")
    row("  the same, fastest run of each", "jsonoff5_min", "off5_min", "time <= 1.5")
    if (json_mb != "") printf "%-44s %8s MiB\n", "  the document, 10^5 BY groups", json_mb
    row("--out: 10^4 BY groups against 100", "out4", "out2", "memory <= 2")
    row("one-sample 10^6, --out, against R", "one", "R", "< 1, < 1")
    if (graphs4 > 0) printf "%-44s %8.1f ms per graph (%d graphs; goal <= 20)\n", "--out, 10^4 BY groups", 1000 * wall["out4"] / graphs4, graphs4
    if (svg1 != "") printf "%-44s %8s MB (goal <= 5)\n", "largest SVG, one-sample 10^6", svg1
    if ("fit" in wall) printf "%-44s %8.2f s, %.0f MiB, largest SVG %s MB (goal <= 2 s)\n", "fit and diagnostics, 10^5 rows", wall["fit"], mem["fit"], svgfit
    row("paired 10^6, --out, against R", "paired", "pairedR", "<= 1, <= 1")
    if ("paired" in wall && !("pairedR" in wall)) printf "%-44s %8.2f s, %.0f MiB\n", "paired 10^6, --out", wall["paired"], mem["paired"]
    if ("two" in wall) printf "%-44s %8.2f s, %.0f MiB\n", "two-sample 2 x 5 x 10^5, --out", wall["two"], mem["two"]
    if ("cross" in wall) printf "%-44s %8.2f s, %.0f MiB\n", "crossover 10^6 subjects, --out", wall["cross"], mem["cross"]
  }' "$results"
echo "SVG files (goal: none above 5 MB):"
cat "$sizes"
