#!/usr/bin/env bash
# Builds the demo installation of the warehouse system in a folder of its own.
#
#   tools/make_demo.sh DIR [YEAR]
#
# Writes, when DIR/dane/firmy.fdb does not exist yet (an existing demo is
# left alone):
#   DIR/registry.ini        the registry stand-in: [Software\KALMO-Soft\KALMO-System MG]
#                           with ServerName empty, ServerPath=DIR, ProgramPath = folder of libfbclient.so.2
#   DIR/dane/firmy.fdb      the company list: "Jagódka" (default) and "Ślusarz"
#   DIR/dane/jagodka.fdb    a wholesaler, a year (2021 unless YEAR) of documents
#   DIR/dane/slusarz.fdb    a one-man workshop (natural person), likewise
# Log in to either company as operator "demo" with password "demo". Use it with
#   KMJPK_REGISTRY=DIR/registry.ini kmjpk-cli companies
#   KMJPK_REGISTRY=DIR/registry.ini KMJPK_PASSWORD=demo kmjpk-cli generate v7m \
#       --company Jagódka --user demo --year 2021 --month 3 --out /tmp --yes
# Prints the path of the registry file on stdout.
#
# The generator is the program kmjpk-make-demo of the build in
# $KMJPK_BUILD_DIR (default: build); it is built first when missing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${KMJPK_BUILD_DIR:-build}
case "$build_dir" in
  /*) ;;
  *) build_dir="$here/$build_dir" ;;
esac
generator="$build_dir/tools/demo/kmjpk-make-demo"

if [ ! -x "$generator" ]; then
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKMJPK_WERROR=ON >&2
  fi
  cmake --build "$build_dir" --target kmjpk-make-demo >&2
fi

exec "$generator" "$@"
