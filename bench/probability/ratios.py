#!/usr/bin/env python3
"""Runs the probability benchmark (or reads its JSON output) and prints, for
each function, our time per call against Boost.Math and R's standalone math
library measured in the same run, as ratios: below 1 we are faster.

usage: bench/probability/ratios.py [BENCH_BINARY | RESULTS.json] [--repetitions N]
The default binary is build/bench/bench_probability.
"""
import json
import subprocess
import sys


def load(source, repetitions):
    if source.endswith(".json"):
        with open(source) as f:
            return json.load(f)
    out = subprocess.run(
        # Repetitions in random order, so that a change in the machine's load
        # during the run falls on every function alike.
        [source, f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
         "--benchmark_min_time=0.1", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    args = sys.argv[1:]
    repetitions = 10
    if "--repetitions" in args:
        i = args.index("--repetitions")
        repetitions = int(args[i + 1])
        del args[i:i + 2]
    source = args[0] if args else "build/bench/bench_probability"
    data = load(source, repetitions)
    # Medians over the repetitions (plain runs when there was one).
    times = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"])
        times[name] = b["cpu_time"]
    rows = []
    for name in times:
        if not name.endswith("_ours"):
            continue
        stem = name[len("BM_"):-len("_ours")]
        ours = times[name]
        boost = times.get(f"BM_{stem}_boost")
        rmath = times.get(f"BM_{stem}_rmath")
        if boost is None and stem.endswith("_plain"):
            base = stem[:-len("_plain")]
            boost = times.get(f"BM_{base}_boost")
            rmath = times.get(f"BM_{base}_rmath")
        peers = [t for t in (boost, rmath) if t]
        rows.append((stem, ours, boost, rmath, ours / min(peers) if peers else None))
    print(f"{'function':18s} {'ours ns':>9s} {'Boost ns':>9s} {'Rmath ns':>9s} {'/Boost':>7s} {'/Rmath':>7s} {'/faster':>8s}")
    for stem, ours, boost, rmath, best in sorted(rows):
        def ratio(peer):
            return f"{ours / peer:7.2f}" if peer else f"{'-':>7s}"
        print(f"{stem:18s} {ours:9.1f} {boost or 0:9.1f} {rmath or 0:9.1f} {ratio(boost)} {ratio(rmath)} "
              f"{best:8.2f}")


if __name__ == "__main__":
    main()
