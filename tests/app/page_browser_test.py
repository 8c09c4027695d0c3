#!/usr/bin/env python3
"""page_browser_test.py QUOR EXAMPLES OUT CHROMIUM

The output folder's page as a reader sees it, in headless Chromium: each
run's index.html is loaded with a probe that reports, in page order, the BY
lines, log messages, title lines, group headings and figures with where
they are drawn, and the contents. What it reports is checked against the
run's own log on standard error, its listing and its --json document:

- every message a step logs (ERROR, WARNING, NOTE and the statement lines
  shown with them) stands on the page in the log's order, under the BY line
  of its group; a BY group whose analysis failed shows its BY line and its
  ERROR; errors and warnings carry a word and a sign, not a colour alone;
- every title line the listing shows above a table is on the page;
- in a wide window, the graphs of a group sit side by side;
- the page is titled with the program's file name, and a run of several
  steps or of BY groups has contents, one entry per step with its statement
  and BY groups, each a link to its place (failed groups marked).
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys

quor, examples, out, chromium = sys.argv[1:5]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures = []


def fail(name, what):
    failures.append(f"FAIL {name}: {what}")
    print(failures[-1])


PROBE = r"""
<script>
window.addEventListener("load", function () {
  var seen = {title: document.title, items: [], nav: []};
  var shown = document.querySelectorAll("section.step, p.by, div.log, pre.logtext, p.title, h3, figure, p.rc");
  for (var i = 0; i < shown.length; ++i) {
    var e = shown[i], box = e.getBoundingClientRect(), style = getComputedStyle(e);
    seen.items.push({tag: e.tagName.toLowerCase(), cls: e.className, id: e.id, text: e.textContent,
                     top: box.top, left: box.left, width: box.width, colour: style.color,
                     background: style.backgroundColor, border: style.borderLeftColor});
  }
  var entries = document.querySelectorAll("nav.contents li");
  for (var k = 0; k < entries.length; ++k) {
    var links = [], anchors = entries[k].querySelectorAll("a");
    for (var a = 0; a < anchors.length; ++a) {
      var href = anchors[a].getAttribute("href");
      var target = href.charAt(0) == "#" ? document.getElementById(href.slice(1)) : null;
      links.push({href: href, text: anchors[a].textContent, target: target ? target.textContent.slice(0, 200) : null});
    }
    seen.nav.push({text: entries[k].textContent, links: links});
  }
  var pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = "@@" + "PROBE" + JSON.stringify(seen) + "EBORP" + "@@";
  document.body.appendChild(pre);
});
</script></body></html>
"""


def run(name, program, data=None):
    """Runs quor on the program with --out and --json; returns what the page
    reports and the run's log, listing and document."""
    folder = os.path.join(out, name)
    document = os.path.join(out, name + ".json")
    command = [quor, program, "--out", folder, "--json", document]
    if data:
        command += ["--data", data]
    env = {k: v for k, v in os.environ.items() if k != "QUOR_VERBOSE"}
    done = subprocess.run(command, capture_output=True, env=env)
    log = done.stderr.decode("utf-8", "replace")
    listing = done.stdout.decode("utf-8", "replace")
    page = os.path.join(folder, "index.html")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    probe = os.path.join(folder, "probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(text.replace("</body></html>", "") + PROBE)
    dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                          "--user-data-dir=" + os.path.join(out, "profile"), "--allow-file-access-from-files",
                          "--virtual-time-budget=10000", "--window-size=1600,3000", "--dump-dom",
                          "file://" + os.path.abspath(probe)], capture_output=True).stdout.decode("utf-8", "replace")
    found = re.search(r"@@PROBE(.*)EBORP@@", dom, re.S)
    if not found:
        fail(name, "the page reported nothing")
        return None
    seen = json.loads(html.unescape(found.group(1)))
    with open(document, encoding="utf-8") as f:
        doc = json.load(f)
    return seen, log, listing, doc


def text_of(item):
    return " ".join(item["text"].split())


def step_messages(log):
    """The messages the steps logged, from standard error: without the
    group the echo names after an ERROR, and without what the host says
    between steps (each step's end, where the page is)."""
    messages = []
    for line in log.splitlines():
        m = re.match(r"(ERROR|WARNING|NOTE|TEXT): (.*)$", line)
        if not m:
            continue
        severity, text = m.groups()
        if re.match(r"The \w+ step ended with return code", text) or text.startswith("The graphs and tables of the run"):
            continue
        text = re.sub(r" \(BY group [^()]*\)$", "", text)
        messages.append((severity, " ".join(text.split())))
    return messages


def check_messages(name, seen, log):
    """Every message of the log on the page, in order, each one marked."""
    shown = []
    for item in seen["items"]:
        if item["tag"] == "div" and "log" in item["cls"].split():
            m = re.match(r"\S+ (ERROR|WARNING):\s*(.*)$|NOTE:\s*(.*)$", text_of(item), re.S)
            if not m:
                fail(name, "a message without its word: " + item["text"])
                continue
            severity = m.group(1) or "NOTE"
            shown.append((severity, " ".join((m.group(2) if m.group(1) else m.group(3)).split())))
            if severity in ("ERROR", "WARNING"):
                if severity.lower() not in item["cls"].split():
                    fail(name, "an " + severity + " not marked as one: " + item["cls"])
                # a sign before the word, and a colour of its own beside it
                if not re.match(r"[\u2716\u26a0] " + severity + ":", text_of(item)):
                    fail(name, "no sign before " + severity + ": " + item["text"])
                if item["background"] in ("rgba(0, 0, 0, 0)", "transparent", "rgb(255, 255, 255)"):
                    fail(name, severity + " drawn on the page's own background")
        elif item["tag"] == "pre" and item["cls"] == "logtext":
            shown.append(("TEXT", " ".join(item["text"].split())))
    expected = step_messages(log)
    if shown != expected:
        fail(name, f"messages on the page {shown} are not those of the log {expected}")


def check_failed_groups(name, seen, log, groups):
    """Each failed BY group: its BY line, then its ERROR, before the next
    BY line; and the contents mark it."""
    errors = {}
    for line in log.splitlines():
        m = re.match(r"ERROR: (.*) \(BY group ([^()]*)\)$", line)
        if m:
            errors.setdefault(m.group(2), []).append(" ".join(m.group(1).split()))
    if sorted(errors) != sorted(groups):
        fail(name, f"the log's failed groups {sorted(errors)} are not {sorted(groups)}")
    current = None
    under = {}
    for item in seen["items"]:
        if item["tag"] == "section":
            current = None
        elif item["tag"] == "p" and item["cls"].split()[0] == "by":
            current = text_of(item)
        elif item["tag"] == "div" and "error" in item["cls"].split():
            under.setdefault(current, []).append(re.sub(r"^\S+ ERROR:\s*", "", text_of(item)))
    for group, texts in errors.items():
        if under.get(group) != texts:
            fail(name, f"BY group {group}: the page shows {under.get(group)} under its BY line, the log {texts}")
    marked = [link["text"] for entry in seen["nav"] for link in entry["links"] if "ERROR" in link["text"]]
    for group in groups:
        if not any(t.startswith(group + " ") for t in marked):
            fail(name, f"the contents do not mark {group} as failed: {marked}")


def check_titles(name, seen, listing, doc):
    """Every title line of the run's tables is in the listing and on the
    page."""
    on_page = {text_of(i) for i in seen["items"] if i["tag"] == "p" and i["cls"] == "title"}
    listed = {" ".join(line.split()) for line in listing.splitlines()}
    missing = []
    for step in doc["steps"]:
        for o in step["outputs"]:
            for t in o.get("titles", []):
                t = " ".join(t.split())
                if t and t in listed and t not in on_page and t not in missing:
                    missing.append(t)
    if missing:
        fail(name, f"the listing's headings {missing} are not on the page")


def check_grid(name, seen):
    """In a 1600 px window, figures of one group stand side by side."""
    figures = [i for i in seen["items"] if i["tag"] == "figure"]
    if len(figures) < 2:
        return
    rows = {}
    for f in figures:
        rows.setdefault(round(f["top"]), []).append(f["left"])
    if max(len(v) for v in rows.values()) < 2:
        fail(name, f"every graph has a row of its own: {sorted(rows)}")


def check_head(name, seen, program, doc):
    """The page's title, and its contents."""
    expected = os.path.basename(program)
    if seen["title"] != expected:
        fail(name, f"the page is titled '{seen['title']}', not '{expected}'")
    sections = [i for i in seen["items"] if i["tag"] == "section"]
    by_lines = [i for i in seen["items"] if i["tag"] == "p" and i["cls"].split()[0] == "by"]
    if len(doc["steps"]) < 2 and not by_lines:
        if seen["nav"]:
            fail(name, "contents for a run of one step without BY groups")
        return
    if len(seen["nav"]) != len(doc["steps"]):
        fail(name, f"{len(seen['nav'])} entries in the contents for {len(doc['steps'])} steps")
        return
    listed_groups = []
    for k, entry in enumerate(seen["nav"]):
        links = entry["links"]
        if not links or links[0]["href"] != f"#step-{k + 1}" or not links[0]["target"]:
            fail(name, f"contents entry {k + 1} does not lead to its step: {links[:1]}")
            continue
        statement = next((i for i in sections if i["id"] == f"step-{k + 1}"), None)
        if statement is None or not links[0]["target"].startswith(f"Step {k + 1}"):
            fail(name, f"contents entry {k + 1} leads elsewhere: {links[0]['target'][:80]}")
        step = doc["steps"][k]
        procedure = step["procedure"].lower()
        if procedure not in entry["text"].lower():
            fail(name, f"contents entry {k + 1} lacks its procedure statement: {entry['text']}")
        for link in links[1:]:
            if not link["target"] or not link["text"].startswith(link["target"]):
                fail(name, f"contents link {link['text']} leads to {link['target']}")
            listed_groups.append(link["target"])
    shown_groups = [text_of(i) for i in by_lines]
    if listed_groups != shown_groups:
        fail(name, f"the contents list BY groups {listed_groups}, the page shows {shown_groups}")


# A BY group whose analysis fails for three CLASS levels (South) and one for
# a single level (West) between groups that do not; a step whose statement
# is wrong, shown with its marker; a step of one treatment sequence, with its
# NOTE; a TOST step, whose tables carry a title line of their own; and a
# step with a WARNING.
data = os.path.join(out, "data")
os.makedirs(data)
with open(os.path.join(data, "sites.csv"), "w") as f:
    f.write("site,arm,y\nEast,A,5\nEast,B,7\nEast,A,6\nEast,B,9\nNorth,A,1\nNorth,B,2\nNorth,A,3\nNorth,B,2.5\n"
            "South,A,1\nSouth,B,2\nSouth,C,3\nWest,A,4\nWest,A,6\n")
with open(os.path.join(data, "onesequence.csv"), "w") as f:
    f.write("s1,s2,p1,p2\nA,B,1,2\nA,B,2,4\nA,B,3,3\n")
program = os.path.join(data, "faults.qor")
with open(program, "w") as f:
    f.write("borva data=sites; by site; class arm; var y; run;\n"
            "borva data=sites h0=1e999; var y; run;\n"
            "borva data=onesequence; var p1 p2 / crossover=(s1 s2); run;\n"
            "borva data=sites tost(0, 4); var y; run;\n"
            "borva data=sites cochran; var y; run;\n")
got = run("faults", program)
if got:
    seen, log, listing, doc = got
    check_messages("faults", seen, log)
    check_failed_groups("faults", seen, log, ["site=South", "site=West"])
    check_titles("faults", seen, listing, doc)
    check_head("faults", seen, program, doc)
    if not any("TOST Level 0.05 Equivalence Analysis" == text_of(i) for i in seen["items"]):
        fail("faults", "the TOST heading is not on the page")
    kinds = {severity for severity, _ in step_messages(log)}
    if kinds != {"ERROR", "WARNING", "NOTE", "TEXT"}:
        fail("faults", f"the run logs {sorted(kinds)}, not every kind of message")
    if not failures:
        print("ok faults")

for example in sorted(os.listdir(examples)):
    if not example.endswith(".qor"):
        continue
    name = example[:-4]
    before = len(failures)
    got = run(name, os.path.join(examples, example))
    if not got:
        continue
    seen, log, listing, doc = got
    check_messages(name, seen, log)
    check_titles(name, seen, listing, doc)
    check_grid(name, seen)
    check_head(name, seen, os.path.join(examples, example), doc)
    if len(failures) == before:
        print("ok " + name)

sys.exit(1 if failures else 0)
