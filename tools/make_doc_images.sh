#!/usr/bin/env bash
# tools/make_doc_images.sh [BUILD_DIR]: draws the graphs of the bundled
# two-sample example (examples/twosample.qor) with the host program of
# BUILD_DIR (default: build) and keeps the summary panel that the README
# shows as docs/images/twosample-summary.png. Run it again after a change
# to the graphs, and commit the picture with the change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
quor="$build/app/quor"
[ -x "$quor" ] || { echo "no $quor: build it first (cmake --build $build --target quor)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$quor" "$root/examples/twosample.qor" --out "$work" >/dev/null 2>"$work.log" || { cat "$work.log" >&2; exit 1; }
rm -f "$work.log"
mkdir -p "$root/docs/images"
cp "$work/s1-g01-SummaryPanel.png" "$root/docs/images/twosample-summary.png"
echo "docs/images/twosample-summary.png"
