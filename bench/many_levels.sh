#!/usr/bin/env bash
# The fit harness on a model of many CLASS levels, beside R in the same run:
#
#   bench/many_levels.sh BUILD_DIR [WORK_DIR]
#
# For each count L of LEVELS (default "1000 2000 5000") a data set of 2L
# rows, y on a regressor x and a CLASS variable a of L levels (two rows a
# level), is fitted as "y = x a" by BUILD_DIR/tests/fit_harness with --json
# (the fit, its estimates and every observation's predicted value,
# residual, leverage, RStudent and Cook's D), timed as a whole run with
# /usr/bin/time; and by R's dense lm() with summary(), hatvalues() and
# rstudent(), timed inside R from the fit to the last of them (reading the
# CSV left out). Goals: at 2,000 levels at most half R's time; 5,000 levels
# within a few minutes. The two fits' root MSE, R-square and the largest
# differences of their leverages, RStudents and Cook's D are printed, so
# that the numbers can be seen to be the same. BEFORE=DIR times a second
# build (the tree before a change) on the same data in the same run,
# stopped after LIMIT seconds (default 600); R is skipped when Rscript is
# not installed (NOR=1 skips it too). The data are made by awk from a fixed
# seed, and kept in WORK_DIR.
set -euo pipefail
build=$(cd "${1:?usage: many_levels.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/zav-many-levels}
levels=${LEVELS:-1000 2000 5000}
harness=$build/tests/fit_harness
[[ -x $harness ]] || { echo "build the fit harness (tests/fit_harness) in $build first" >&2; exit 2; }
before=${BEFORE:+$(cd "$BEFORE" && pwd)/tests/fit_harness}
limit=${LIMIT:-600}
use_r=0
[[ ${NOR:-0} == 1 ]] || ! command -v Rscript >/dev/null || use_r=1
mkdir -p "$work"

cat >"$work/fit.R" <<'EOF'
args <- commandArgs(TRUE)
d <- read.csv(args[1], colClasses = c("numeric", "numeric", "factor"))
start <- proc.time()[["elapsed"]]
m <- lm(y ~ x + a, data = d)
s <- summary(m)
h <- hatvalues(m)
r <- rstudent(m)
seconds <- proc.time()[["elapsed"]] - start
cd <- cooks.distance(m)
writeLines(sprintf("%.17g", c(seconds, s$sigma, s$r.squared, m$rank)), args[2])
write.csv(data.frame(h = h, r = r, cd = cd), args[3], row.names = FALSE)
EOF

# Our root MSE, R-square, rank and per-row leverage, RStudent, Cook's D
# beside R's: the largest relative differences.
cat >"$work/compare.py" <<'EOF'
import csv, json, sys
doc = json.load(open(sys.argv[1]))
outputs = doc["steps"][0]["outputs"]
stats = next(o["statistics"] for o in outputs if o["name"] == "DiagnosticsPanel")
obs = next(o for o in outputs if o["name"] == "PhantomObs")
col = {c["name"]: k for k, c in enumerate(obs["columns"])}
ours = {k: [row[col[k]] for row in obs["rows"]] for k in ("Leverage", "RStudent", "CooksD")}
line = "ours: root MSE %.12g, R-square %.12g, parameters %d" % (stats["_RMSE"], stats["_RSQUARE"], stats["_NPARM"])
if len(sys.argv) > 2:
    seconds, sigma, r2, rank = (float(v) for v in open(sys.argv[2]).read().split())
    rows = list(csv.DictReader(open(sys.argv[3])))
    rel = lambda a, b: abs(a - b) / max(abs(b), 1e-300)
    worst = {k: max(rel(a, float(r[n])) for a, r in zip(ours[k], rows))
             for k, n in (("Leverage", "h"), ("RStudent", "r"), ("CooksD", "cd"))}
    line += "; R: %.12g, %.12g, %d; largest relative differences: root MSE %.1e, R-square %.1e, " \
            "leverage %.1e, RStudent %.1e, Cook's D %.1e" % (
                sigma, r2, rank, rel(stats["_RMSE"], sigma), rel(stats["_RSQUARE"], r2),
                worst["Leverage"], worst["RStudent"], worst["CooksD"])
print(line)
EOF

# Wall-clock seconds and peak memory of a whole run (false when it failed
# or was stopped at the limit).
measure() {
  local label=$1; shift
  if ! /usr/bin/time -f "%e %M" -o "$work/time" timeout "$limit" "$@" >/dev/null 2>"$work/$label.err"; then
    printf '  %-8s stopped or failed after %s s\n' "$label" "$(awk 'END { print $1 }' "$work/time")"
    return 1
  fi
  read -r seconds kb <"$work/time"
  printf '  %-8s %8.2f s %8.0f MiB\n' "$label" "$seconds" "$((kb / 1024))"
  echo "$seconds" >"$work/$label.seconds"
}

for L in $levels; do
  data=$work/levels$L.csv
  [[ -s $data ]] || awk -v L="$L" 'BEGIN { srand(L); print "y,x,a";
    for (i = 0; i < L; ++i) for (k = 0; k < 2; ++k) {
      x = int(rand() * 10000) / 1000; u = rand(); v = rand();
      e = sqrt(-2 * log(1 - u)) * cos(6.283185307179586 * v);
      printf "%.4f,%.3f,L%05d\n", 1 + 0.5 * x + (i % 7) * 0.3 + e, x, i } }' >"$data"
  echo "$L levels ($((2 * L)) rows):"
  measure ours "$harness" fit --data "$data" --model "y = x a" --class a --json "$work/ours$L.json" || continue
  if [[ -n $before ]]; then
    if measure before "$before" fit --data "$data" --model "y = x a" --class a --json "$work/before$L.json"; then
      if cmp -s "$work/ours$L.json" "$work/before$L.json"; then echo "  the run documents of both builds are the same"
      else echo "  the run documents of the two builds differ"; fi
    fi
  fi
  if ((use_r)); then
    Rscript "$work/fit.R" "$data" "$work/r$L.txt" "$work/r$L.csv"
    read -r r_seconds _ <"$work/r$L.txt"
    printf '  %-8s %8.2f s (lm, summary, hatvalues, rstudent)\n' R "$r_seconds"
    awk -v a="$(cat "$work/ours.seconds")" -v b="$r_seconds" 'BEGIN { printf "  ours / R: %.2f (goal at 2,000 levels: at most 0.5)\n", a / b }'
    python3 "$work/compare.py" "$work/ours$L.json" "$work/r$L.txt" "$work/r$L.csv"
  else
    python3 "$work/compare.py" "$work/ours$L.json"
  fi
done
