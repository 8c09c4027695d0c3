#!/usr/bin/env python3
"""Memory running out at every point of a whole quor run.

Two scans of one kind of run (a program with BY groups, with --json onto an
older document and with --out):

  allocations  the run is made once unhindered, counting its allocations from
               the start of main (the allocation-failure library,
               tests/common/fail_allocation_shim.cpp, preloaded), and then once
               for each allocation it counted (or each STRIDE-th, from an
               offset that moves through the stride), that allocation failing;
  ulimit       the run is made under each address-space limit (ulimit -v) of
               a range, in steps.

Every run must end in one of two ways:

  whole   exit status 0, and the listing, the log, the document and every
          file of --out byte for byte those of the unhindered run;
  memory  exit status 1 with the memory ERROR ("Memory ran out") on standard
          error, and the document either the one there before the run, the
          unhindered run's, or a valid document in which a step ended with
          return code 1016;

never with a signal, an abort, another exit status or a temporary left.

  allocation_scan.py QUOR WORKDIR --shim SHIM [--stride S] [--first N] [--last N] [--keep N]
  allocation_scan.py QUOR WORKDIR --ulimit FROM:TO:STEP (KB)
  common options: --groups G (BY groups of the second step, default 2)
                  --no-json  --jobs J
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

OLD_DOCUMENT = '{"an earlier": "document"}\n'


def program(groups):
    """Two steps, the second over the BY groups with a CLASS variable; each
    draws its graphs."""
    text = ("borva data=dose plots=summary; var y; run;\n"
            "borva data=dose; by site; class g; var y; run;\n")
    data = "site,g,y\n" + "".join(f"s{site:04d},{g},{y + site % 5}\n" for site in range(groups)
                                  for g, y in (("a", 1), ("b", 2), ("a", 4), ("b", 7), ("a", 3), ("b", 9)))
    return text, data


FONT_CONFIGURATION = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>{cache}</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
"""


def prepare(work, groups):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The system's font configuration with a cache folder of the scan's own
    # first: fontconfig writes the caches it makes into the first folder it
    # may write, so that a run cut short by memory running out never
    # rewrites the system's font cache (as root it could).
    with open(os.path.join(work, "fonts.conf"), "w") as f:
        f.write(FONT_CONFIGURATION.format(cache=os.path.join(work, "fontcache")))
    text, data = program(groups)
    with open(os.path.join(work, "p.qor"), "w") as f:
        f.write(text)
    folder = os.path.join(work, "data")
    os.makedirs(folder)
    with open(os.path.join(folder, "dose.csv"), "w") as f:
        f.write(data)
    # Files besides the data set, as a data folder holds them (the letter-case
    # search goes past them).
    for i in range(5):
        with open(os.path.join(folder, f"other{i}.txt"), "w") as f:
            f.write("x\n")


def run(args, point, count_file=None, keep=False):
    """One run in its own folder, allocation `point` failing or under the limit
    `point` KB (0: unhindered); what it left."""
    # Every run's folder name is as long as every other's: the paths the run
    # makes, and so its allocations, are the same but for the failure.
    place = os.path.join(args.work, f"n{point:07d}")
    shutil.rmtree(place, ignore_errors=True)
    os.makedirs(place)
    doc = os.path.join(place, "run.json")
    with open(doc, "w") as f:
        f.write(OLD_DOCUMENT)
    env = dict(os.environ)
    env.pop("QUOR_VERBOSE", None)
    env["FONTCONFIG_FILE"] = os.path.join(args.work, "fonts.conf")
    command = [args.quor, os.path.join(args.work, "p.qor"), "--data", os.path.join(args.work, "data"),
               "--out", os.path.join(place, "od")]
    if not args.no_json:
        command += ["--json", doc]
    if args.shim:
        env.update(LD_PRELOAD=args.shim, QUOR_FAIL_ALLOCATION=str(point))
        if count_file:
            env["QUOR_COUNT_ALLOCATIONS"] = count_file
    elif point:
        command = ["bash", "-c", f"ulimit -v {point} && exec \"$@\"", "limited"] + command
    p = subprocess.run(command, env=env, capture_output=True, timeout=300)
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
    a.add_argument("work")
    a.add_argument("--shim", help="the allocation-failure library: scan the allocations")
    a.add_argument("--ulimit", help="FROM:TO:STEP in KB: scan the address-space limits")
    a.add_argument("--groups", type=int, default=2)
    a.add_argument("--no-json", action="store_true")
    a.add_argument("--stride", type=int, default=1)
    a.add_argument("--jobs", type=int, default=2)
    a.add_argument("--first", type=int, default=1)
    a.add_argument("--last", type=int, default=0)
    a.add_argument("--keep", type=int, default=0, help="make only the run at this point, and keep its files")
    args = a.parse_args()
    if bool(args.shim) == bool(args.ulimit):
        a.error("give one of --shim and --ulimit")
    prepare(args.work, args.groups)
    count_file = os.path.join(args.work, "count") if args.shim else None
    reference = run(args, 0, count_file, keep=bool(args.keep))
    if reference[0] != 0:
        print("the unhindered run failed:\n" + reference[2], file=sys.stderr)
        return 1
    if args.shim:
        total = int(open(count_file).read())
        last = min(args.last or total, total)
        # Each stride-th allocation, the offset moving through the stride so
        # that neighbouring sites are reached too.
        points = [n + i % args.stride for i, n in enumerate(range(args.first, last + 1, args.stride))]
        points = [n for n in points if n <= last]
        print(f"{total} allocations counted; failing {len(points)} of them in turn", flush=True)
    else:
        low, high, step = (int(v) for v in args.ulimit.split(":"))
        points = list(range(low, high + 1, step))
        print(f"{len(points)} limits from {low} to {high} KB", flush=True)
    if args.keep:
        outcome = run(args, args.keep, keep=True)
        print(f"exit {outcome[0]}: {verdict(outcome, reference) or 'sound'}")
        return 0
    faults = {}
    classes = {"whole": 0, "memory": 0}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run, args, n): n for n in points}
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
        print(f"--- {'allocation' if args.shim else 'limit'} {n}: {faults[n]}")
    shutil.rmtree(args.work, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
