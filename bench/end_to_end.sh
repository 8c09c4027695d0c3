#!/usr/bin/env bash
# End-to-end comparison of a t test step with the tools a statistician
# would use instead, in one run on one machine:
#
#   bench/end_to_end.sh BUILD_DIR [WORK_DIR]
#
# It writes CSV files of sorted BY groups (column g), a class variable c
# (1, 2) and 10 numeric variables, then times each case with /usr/bin/time
# and prints a table of wall-clock and CPU time, each relative to the plain
# single-pass loop (bench/loop) on the same file and design, with each run's
# peak memory. quor's loader reads a large file on several cores, so its
# wall-clock time is the one a user waits for; the CPU time shows the work.
# Cases: 10^6 observations in 1,000 groups, one-sample and two-sample (CLASS
# c), with and without --json; 10^6 observations in 10^5 groups; 10^7
# observations in 1,000 groups. Peers where they are installed: R's
# vectorised grouped sums then pt/qt (Debian r-base-core; data.table's
# fread when r-cran-data.table is there, else read.csv), and DuckDB on one
# and on eight threads (npm @duckdb/node-api, installed into WORK_DIR on
# first use; no p-values). quor's listing goes to /dev/null; --json to a file in WORK_DIR.
set -euo pipefail
build=$(cd "${1:?usage: end_to_end.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/zav-end-to-end}
mkdir -p "$work"
quor=$build/app/quor
loop=$build/bench/bench_loop
[[ -x $quor && -x $loop ]] || { echo "build quor and bench_loop in $build first" >&2; exit 2; }

vars="v0 v1 v2 v3 v4 v5 v6 v7 v8 v9"
data() {  # data NAME OBSERVATIONS GROUPS
  [[ -s $work/$1.csv ]] || "$loop" generate "$work/$1.csv" "$2" "$3"
}
data e6g3 1000000 1000
data e6g5 1000000 100000
data e7g3 10000000 1000

program() {  # program FILE DATA [CLASS]
  { echo "BORVA DATA=$2;"; echo "   BY g;"; [[ -n ${3:-} ]] && echo "   CLASS c;"; echo "   VAR $vars;"; echo "RUN;"; } >"$1"
}

# R: grouped sums (rowsum) of x and x^2 by BY group (and class), then the
# statistics with pt and qt, all vectorised.
cat >"$work/vectorised.R" <<'R'
args <- commandArgs(TRUE); file <- args[1]; two <- args[2] == "two"
d <- if (requireNamespace("data.table", quietly = TRUE)) {
  data.table::setDTthreads(1); as.data.frame(data.table::fread(file))
} else read.csv(file, colClasses = "numeric")
x <- as.matrix(d[, -(1:2)])
key <- if (two) d$g * 2 + (d$c - 1) else d$g
n <- as.vector(rowsum(rep(1, nrow(d)), key)); s <- rowsum(x, key); ss <- rowsum(x * x, key)
m <- s / n; v <- (ss - n * m * m) / (n - 1)
if (!two) {
  se <- sqrt(v / n); t <- m / se; df <- n - 1; q <- qt(0.975, df)
  out <- cbind(n, m, sqrt(v), t, 2 * pt(-abs(t), df), m - q * se, m + q * se)
} else {
  a <- seq(1, nrow(m), 2); b <- a + 1; na <- n[a]; nb <- n[b]
  diff <- m[a, ] - m[b, ]; df <- na + nb - 2
  pooled <- ((na - 1) * v[a, ] + (nb - 1) * v[b, ]) / df
  se <- sqrt(pooled * (1 / na + 1 / nb)); t <- diff / se; q <- qt(0.975, df)
  wa <- v[a, ] / na; wb <- v[b, ] / nb; ses <- sqrt(wa + wb)
  dfs <- (wa + wb)^2 / (wa^2 / (na - 1) + wb^2 / (nb - 1)); ts <- diff / ses; qs <- qt(0.975, dfs)
  f <- pmax(v[a, ], v[b, ]) / pmin(v[a, ], v[b, ])
  out <- cbind(diff, t, 2 * pt(-abs(t), df), diff - q * se, diff + q * se, ts, 2 * pt(-abs(ts), dfs),
               diff - qs * ses, diff + qs * ses, pmin(1, 2 * pf(f, na - 1, nb - 1, lower.tail = FALSE)))
}
write.table(out, stdout(), col.names = FALSE, row.names = FALSE)
R

# DuckDB, on 1 or 8 threads: the grouped aggregates of the same sums (no p-values).
duck=""
if command -v node >/dev/null; then
  if [[ ! -d $work/node_modules/@duckdb/node-api ]]; then
    (cd "$work" && npm install --silent @duckdb/node-api >/dev/null 2>&1) || true
  fi
  [[ -d $work/node_modules/@duckdb/node-api ]] && duck=yes
fi
cat >"$work/grouped.mjs" <<'JS'
import { DuckDBInstance } from '@duckdb/node-api';
const [file, design, threads] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:', { threads });
const c = await db.connect();
const v = [...Array(10).keys()].map(i => `v${i}`);
const cols = v.map(x => `count(${x}), avg(${x}), stddev_samp(${x})`).join(', ');
const by = design === 'two' ? 'g, c' : 'g';
const r = await c.runAndReadAll(`select ${by}, ${cols} from read_csv('${file}') group by ${by} order by ${by}`);
process.stdout.write(String(r.getRows().length) + '\n');
JS

results=$work/results.txt
: >"$results"
measure() {  # measure CASE SYSTEM COMMAND...: one line "CASE|SYSTEM|wall s|CPU s|peak KiB"
  local label=$1 system=$2; shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || true
  tail -1 "$work/time.txt" | awk -v c="$label" -v s="$system" '{ printf "%s|%s|%s|%.2f|%s\n", c, s, $1, $2 + $3, $4 }' >>"$results"
}

case_run() {  # case_run LABEL DATA DESIGN(one|two) [json]
  local label=$1 name=$2 design=$3 json=${4:-}
  local file=$work/$name.csv prog=$work/$name.$design.qor
  program "$prog" "$name" "$([[ $design == two ]] && echo c)"
  measure "$label" "plain loop" "$loop" "${design}sample" "$file"
  measure "$label" "quor" "$quor" "$prog" --data "$work" --graphics off
  [[ -n $json ]] && measure "$label" "quor --json" "$quor" "$prog" --data "$work" --graphics off --json "$work/run.json"
  if command -v Rscript >/dev/null; then measure "$label" "R vectorised" Rscript "$work/vectorised.R" "$file" "$design"; fi
  if [[ -n $duck ]]; then
    measure "$label" "DuckDB 1 thread" node "$work/grouped.mjs" "$file" "$design" 1
    measure "$label" "DuckDB 8 threads" node "$work/grouped.mjs" "$file" "$design" 8
  fi
}

case_run "10^6 obs, 1,000 groups, one-sample" e6g3 one json
case_run "10^6 obs, 1,000 groups, two-sample" e6g3 two json
case_run "10^6 obs, 10^5 groups, one-sample" e6g5 one ${ZAV_BENCH_JSON_MANY:+json}
case_run "10^7 obs, 1,000 groups, one-sample" e7g3 one

# Both ratios are shown: wall-clock time (what a user waits for; other work
# on a shared machine disturbs it most) and CPU time (user and system).
awk -F'|' '
  $2 == "plain loop" { wall[$1] = $3; cpu[$1] = $4 }
  { rows[NR] = $0 }
  END {
    printf "%-38s %-16s %8s %8s %10s %9s %9s\n", "case", "system", "wall s", "CPU s", "wall ratio", "CPU ratio", "peak MiB"
    for (i = 1; i <= NR; ++i) {
      split(rows[i], f, "|")
      printf "%-38s %-16s %8.2f %8.2f %10.2f %9.2f %9.0f\n", f[1], f[2], f[3], f[4], f[3] / wall[f[1]], f[4] / cpu[f[1]], f[5] / 1024
    }
  }' "$results"
