#!/usr/bin/env bash
# tools/setup.sh [--run] [--list] BUILD [CMAKE OPTIONS...]
#
# Installs the Debian packages the build needs, when any is missing, and
# configures the build folder BUILD with the CMake options that follow.
#   --run   only what running quor needs (./run): compiler, CMake, Ninja,
#           Python (the grammar generator), the libraries quor links and
#           the font its graphs are drawn with.
#           Without it (./test, and by default) also the test and benchmark
#           packages, and the build is configured with the tests.
#   --list  prints the packages of the chosen set, one a line, and stops.
set -euo pipefail

run_packages=(cmake ninja-build g++ python3 libblas-dev nlohmann-json3-dev libcli11-dev libcairo2-dev fonts-dejavu-core)
# chromium: the browser test loads the graphs page of the bundled examples;
# python3-jsonschema: the JSON documents are checked against their schema;
# nodejs and npm: the README's SQL recipe runs in DuckDB's npm package.
test_packages=(libgtest-dev libbenchmark-dev libboost-dev r-mathlib chromium python3-jsonschema nodejs)

purpose=test
list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --run) purpose=run; shift ;;
    --list) list=1; shift ;;
    *) break ;;
  esac
done

packages=("${run_packages[@]}")
[ "$purpose" = test ] && packages+=("${test_packages[@]}")
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
if [ $# -lt 1 ]; then
  echo "usage: tools/setup.sh [--run] [--list] BUILD [CMAKE OPTIONS...]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Some nodejs builds bring npm themselves; Debian's comes in its own package.
[ "$purpose" = test ] && ! command -v npm >/dev/null && missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
# Running builds the tests when GoogleTest happens to be there; testing
# requires them (configuring stops, naming the missing package).
tests=AUTO
[ "$purpose" = test ] && tests=ON
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DZAV_TESTS=$tests "$@" >&2
elif [ "$tests" = ON ] && ! grep -q '^ZAV_TESTS:STRING=ON$' "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -DZAV_TESTS=ON >&2  # a folder ./run configured
fi
