#!/usr/bin/env bash
# Pictures of the program's windows, drawn offscreen on the demo
# installation (logged in as "demo", March 2021):
#
#   tools/screenshot.sh OUTDIR [DEMODIR]
#
# Writes OUTDIR/main_window.png, firmy_dlg.png, connect_dlg.png and
# mes_dlg.png. The demo installation is built in DEMODIR (default: a folder
# under /tmp) by tools/make_demo.sh when it is not there yet. Uses the build
# in $KMJPK_BUILD_DIR (default: build).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
demo=${2:-/tmp/kmjpk-demo}
build_dir=${KMJPK_BUILD_DIR:-build}
case "$build_dir" in
  /*) ;;
  *) build_dir="$here/$build_dir" ;;
esac

registry=$("$here/tools/make_demo.sh" "$demo")
cmake --build "$build_dir" --target kmjpk-screenshot >&2
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build_dir/tools/screenshot/kmjpk-screenshot" "$out" "$registry"
