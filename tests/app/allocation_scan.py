#!/usr/bin/env python3
"""Every allocation of a whole quor run failed in turn.

A small program with BY groups, graphs (--out) and --json is run once
unhindered, counting the allocations from the start of main (the
allocation-failure library, tests/common/fail_allocation_shim.cpp, preloaded),
and then once for each allocation it counted (or each STRIDE-th of them, from
an offset that moves through the stride), that allocation failing. Every run
must end in one of two ways:

  whole   exit status 0, and the listing, the log, the document and every file
          of --out byte for byte those of the unhindered run;
  memory  exit status 1 with the memory ERROR ("Memory ran out") on standard
          error, no other ERROR than the memory ones and what follows from
          them, and the document either the one there before the run
          (unchanged) or a valid document in which a step ended with return
          code 1016;

and never with a signal, an abort, a temporary left in a folder, or another
exit status.

  allocation_scan.py QUOR SHIM WORKDIR [--stride S] [--jobs J] [--first N] [--last N]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

# Two steps: the second over two BY groups with a CLASS variable; each draws
# its graphs. The data set is read by name from the data folder, whose other
# files the letter-case search goes past.
PROGRAM = """borva data=dose plots=summary; var y; run;
borva data=dose; by site; class g; var y; run;
"""
DATA = "site,g,y\n" + "".join(
    f"{site},{g},{y}\n" for site in ("North", "South") for g, y in (("a", 1), ("b", 2), ("a", 4), ("b", 7), ("a", 3), ("b", 9)))
OLD_DOCUMENT = '{"an earlier": "document"}\n'


def prepare(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "p.qor"), "w") as f:
        f.write(PROGRAM)
    data = os.path.join(work, "data")
    os.makedirs(data)
    with open(os.path.join(data, "dose.csv"), "w") as f:
        f.write(DATA)
    # Files besides the data set, as a data folder holds them.
    for i in range(5):
        with open(os.path.join(data, f"other{i}.txt"), "w") as f:
            f.write("x\n")


def run(quor, shim, work, fail_at=0, count_file=None, keep=False):
    """One run in its own folder; what it left."""
    # Every run's folder name is as long as every other's: the paths the run
    # makes, and so its allocations, are the same but for the failure.
    place = os.path.join(work, f"n{fail_at:07d}")
    shutil.rmtree(place, ignore_errors=True)
    os.makedirs(place)
    doc = os.path.join(place, "run.json")
    with open(doc, "w") as f:
        f.write(OLD_DOCUMENT)
    env = dict(os.environ, LD_PRELOAD=shim, QUOR_FAIL_ALLOCATION=str(fail_at))
    env.pop("QUOR_VERBOSE", None)
    if count_file:
        env["QUOR_COUNT_ALLOCATIONS"] = count_file
    p = subprocess.run([quor, os.path.join(work, "p.qor"), "--data", os.path.join(work, "data"), "--json", doc,
                        "--out", os.path.join(place, "od")], env=env, capture_output=True, timeout=120)
    # The run's own folder is named in its log and files: it reads as PLACE.
    own = place.encode()
    files = {}
    for root, _, names in os.walk(place):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                files[os.path.relpath(path, place)] = f.read().replace(own, b"PLACE")
    if keep:
        for name, text in (("stdout", p.stdout), ("stderr", p.stderr)):
            with open(os.path.join(place, name), "wb") as f:
                f.write(text)
    else:
        shutil.rmtree(place, ignore_errors=True)
    return p.returncode, p.stdout.replace(own, b"PLACE"), p.stderr.decode("utf-8", "replace").replace(place, "PLACE"), files


def verdict(outcome, reference):
    """None when the run ended in one of the two sound ways, else why not."""
    status, out, err, files = outcome
    temporaries = [n for n in files if os.path.basename(n).startswith(".") and os.path.basename(n) != ".quor.lock"]
    if temporaries:
        return f"temporaries left: {temporaries}:\n" + err[-3000:]
    if status == 0:
        if (out, err, files) == reference[1:]:
            return None
        if err != reference[2]:
            return "exit 0 with another log:\n" + err[-3000:]
        if out != reference[1]:
            return "exit 0 with another listing:\n" + out.decode("utf-8", "replace")[-3000:]
        changed = sorted(set(files) ^ set(reference[3]) | {n for n in files if files[n] != reference[3].get(n)})
        return f"exit 0 with other files: {changed[:10]}"
    if status != 1:
        return f"exit status {status}:\n" + err[-3000:]
    if "Memory ran out" not in err:
        return "exit 1 without the memory ERROR:\n" + err[-3000:]
    doc = files.get("run.json", b"")
    if doc not in (OLD_DOCUMENT.encode(), reference[3]["run.json"]):
        try:
            steps = json.loads(doc)["steps"]
        except (ValueError, KeyError, TypeError):
            return "a changed document that is not a run document"
        if not any(s.get("return_code") == 1016 for s in steps):
            return "a new document in which no step ended with 1016:\n" + err[-3000:]
    return None


def main():
    a = argparse.ArgumentParser()
    a.add_argument("quor")
    a.add_argument("shim")
    a.add_argument("work")
    a.add_argument("--stride", type=int, default=1)
    a.add_argument("--jobs", type=int, default=2)
    a.add_argument("--first", type=int, default=1)
    a.add_argument("--last", type=int, default=0)
    a.add_argument("--keep", type=int, default=0, help="run only with this allocation failing, and keep its files")
    args = a.parse_args()
    prepare(args.work)
    count_file = os.path.join(args.work, "count")
    reference = run(args.quor, args.shim, args.work, 0, count_file, keep=bool(args.keep))
    if reference[0] != 0:
        print("the unhindered run failed:\n" + reference[2], file=sys.stderr)
        return 1
    total = int(open(count_file).read())
    if args.keep:
        outcome = run(args.quor, args.shim, args.work, args.keep, keep=True)
        print(f"exit {outcome[0]}: {verdict(outcome, reference) or 'sound'}")
        return 0
    last = min(args.last or total, total)
    # Each stride-th allocation, the offset moving through the stride so that
    # neighbouring sites are reached too.
    points = list(range(args.first, last + 1, args.stride))
    points = [n + (i % args.stride) for i, n in enumerate(points) if n + (i % args.stride) <= last]
    print(f"{total} allocations counted; failing {len(points)} of them in turn", flush=True)
    faults = {}
    classes = {"whole": 0, "memory": 0}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run, args.quor, args.shim, args.work, n): n for n in points}
        for f in concurrent.futures.as_completed(futures):
            n = futures[f]
            outcome = f.result()
            why = verdict(outcome, reference)
            if why is None:
                classes["whole" if outcome[0] == 0 else "memory"] += 1
            else:
                faults[n] = why
    print(f"whole: {classes['whole']}, memory ERROR: {classes['memory']}, unsound: {len(faults)}")
    for n in sorted(faults)[:40]:
        print(f"--- allocation {n}: {faults[n]}")
    shutil.rmtree(args.work, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
