#!/usr/bin/env bash
# tools/setup.sh [--run] [--list] BUILD [CMAKE OPTIONS...]
#
# Installs the Debian packages the build needs, when any is missing, and
# configures the build folder BUILD with the CMake options that follow.
#   --run   only what running quor needs (./run): compiler, CMake, Ninja,
#           Python (the grammar generator), the libraries quor links and
#           the fonts its graphs are drawn with (DejaVu; WenQuanYi Micro Hei
#           for CJK text and Symbola for emoji, where DejaVu lacks them).
#           Without it (./test, and by default) also the test and benchmark
#           packages, and the build is configured with the tests.
#   --list  prints the packages of the chosen set, one a line, and stops.
set -euo pipefail

run_packages=(cmake ninja-build g++ python3 libblas-dev nlohmann-json3-dev libcli11-dev libcairo2-dev libpango1.0-dev zlib1g-dev fonts-dejavu-core fonts-wqy-microhei fonts-symbola)
# chromium: the browser test loads the graphs page of the bundled examples;
# python3-jsonschema: the JSON documents are checked against their schema;
# nodejs and npm: the SQL recipe of docs/data.md runs in DuckDB's npm package.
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
# The compiler launcher. Where the system gives large pages to memory that
# asks for them (transparent huge pages in "madvise" mode), the compilers
# run with tools/large_pages/large_pages.c preloaded, which asks for them:
# about a sixth less compile time where page faults are dear (a virtual
# machine). ZAV_LARGE_PAGES=0 goes without. A compiler cache, where one is
# installed, makes rebuilds of an unchanged file (another tree, another
# branch) a look-up; CI builds cold without it.
mkdir -p "$build"
build=$(cd "$build" && pwd)
launch=()
large_pages_src="$root/tools/large_pages/large_pages.c"
large_pages_lib="$build/zav_large_pages.so"
if [ "${ZAV_LARGE_PAGES:-1}" = 1 ] && grep -q '\[madvise\]' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null; then
  if [ ! "$large_pages_lib" -nt "$large_pages_src" ]; then
    cc -O2 -shared -fPIC -o "$large_pages_lib.new" "$large_pages_src" 2>/dev/null &&
      mv -f "$large_pages_lib.new" "$large_pages_lib" || rm -f "$large_pages_lib" "$large_pages_lib.new"
  fi
  [ -f "$large_pages_lib" ] && launch=(env "LD_PRELOAD=$large_pages_lib")
fi
if command -v ccache >/dev/null 2>&1 && [ "${CI:-}" != true ]; then
  launch+=(ccache)
fi
launcher=()
if [ ${#launch[@]} -gt 0 ]; then
  joined=$(IFS=';'; echo "${launch[*]}")
  launcher=("-DCMAKE_C_COMPILER_LAUNCHER=$joined" "-DCMAKE_CXX_COMPILER_LAUNCHER=$joined")
fi
# The options a tree was configured with are kept beside it, so that a tree
# configured with other options is configured afresh (a cached option that is
# no longer given goes too) instead of being silently kept as it was.
options=(-G Ninja -DZAV_TESTS=$tests "${launcher[@]}" "$@")
stamp="$build/zav-setup-options"
wanted=$(printf '%s\n' "${options[@]}")
if [ ! -f "$build/build.ninja" ] || [ ! -f "$stamp" ]; then
  cmake -S "$root" -B "$build" "${options[@]}" >&2
elif [ "$(cat "$stamp")" != "$wanted" ]; then
  if [ "$purpose" = run ] && grep -q '^ZAV_TESTS:STRING=ON$' "$build/CMakeCache.txt"; then
    exit 0  # ./run on a tree ./test configured: it builds quor as it is
  fi
  echo "setup: $build was configured with other options: configuring it afresh" >&2
  cmake --fresh -S "$root" -B "$build" "${options[@]}" >&2
else
  exit 0
fi
printf '%s\n' "$wanted" >"$stamp"
