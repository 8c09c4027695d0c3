#!/usr/bin/env bash
# browser_test.sh QUOR EXAMPLES OUT CHROMIUM: runs every bundled example
# with --out and --json, loads each run's index.html in headless Chromium
# and checks that every graph image of the page loaded (natural width
# above 0) and that the page holds one image per graph the --json document
# names files for; takes a screenshot of each page (OUT/<example>/screenshot.png).
set -euo pipefail
quor=$1 examples=$2 out=$3 chromium=$4
rm -rf "$out"
mkdir -p "$out"
status=0
for program in "$examples"/*.qor; do
  name=$(basename "$program" .qor)
  dir="$out/$name"
  "$quor" "$program" --out "$dir" --json "$out/$name.json" >"$out/$name.lst" 2>"$out/$name.log" || true
  if [ ! -s "$dir/index.html" ]; then
    echo "FAIL $name: no index.html in $dir"; status=1; continue
  fi
  graphs=$(python3 -c 'import json, sys
doc = json.load(open(sys.argv[1]))
print(sum(1 for s in doc["steps"] for o in s["outputs"] if o["kind"] == "graph" and o["files"]))' "$out/$name.json")
  # The page as written, with a script that counts its loaded images.
  probe="$dir/probe.html"
  sed 's#</body></html>##' "$dir/index.html" >"$probe"
  cat >>"$probe" <<'SCRIPT'
<script>
window.addEventListener("load", function () {
  var images = document.images, loaded = 0;
  for (var i = 0; i < images.length; ++i) if (images[i].complete && images[i].naturalWidth > 0) ++loaded;
  var p = document.createElement("p");
  p.textContent = "IMAGES " + images.length + " LOADED " + loaded;
  document.body.appendChild(p);
});
</script></body></html>
SCRIPT
  browser=("$chromium" --headless --no-sandbox --disable-gpu --user-data-dir="$out/profile"
           --allow-file-access-from-files --virtual-time-budget=10000)
  found=$("${browser[@]}" --dump-dom "file://$probe" 2>/dev/null | grep -o 'IMAGES [0-9]* LOADED [0-9]*' || true)
  if [ "$found" != "IMAGES $graphs LOADED $graphs" ]; then
    echo "FAIL $name: ${found:-no result from the page}, expected $graphs images, all loaded"; status=1
  else
    echo "ok $name: $found"
  fi
  "${browser[@]}" --window-size=1280,3000 --screenshot="$dir/screenshot.png" "file://$dir/index.html" >/dev/null 2>&1 || true
  if [ ! -s "$dir/screenshot.png" ]; then
    echo "FAIL $name: no screenshot"; status=1
  fi
done
exit $status
