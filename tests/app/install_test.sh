#!/bin/sh
# `cmake --install` into a prefix of its own: the programs, the engine, the
# desktop entry and its icon where a desktop looks for them; the entry
# starts the program in a folder of its own, never in the home folder.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kmjpk bin/kmjpk-cli libexec/kmjpk/kmjpk-start; do
    [ -x "$prefix/$f" ] || fail "missing $f"
done
engine=$(find "$prefix/lib" -name libtabulo.so | head -n 1)
[ -n "$engine" ] || fail "missing libtabulo.so"
# The programs look for the engine in the lib/ folder beside bin/.
readelf -d "$prefix/bin/kmjpk" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib' || fail "kmjpk has no RUNPATH to lib"
readelf -d "$prefix/bin/kmjpk-cli" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib' || fail "kmjpk-cli has no RUNPATH to lib"
[ -f "$prefix/share/icons/hicolor/64x64/apps/kmjpk.png" ] || fail "missing icon"

entry=$prefix/share/applications/kmjpk.desktop
[ -f "$entry" ] || fail "missing desktop entry"
desktop-file-validate "$entry" || fail "desktop entry not valid"
grep -qx 'Name\[pl\]=KALMO-System JPK' "$entry" || fail "no Polish name"
grep -q '^Comment\[pl\]=Tworzy pliki JPK' "$entry" || fail "no Polish comment"
grep -qx 'Icon=kmjpk' "$entry" || fail "no icon"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$prefix/libexec/kmjpk/kmjpk-start" ] || fail "Exec is $exec_line"

# The launcher, with a stand-in program that tells where it was started.
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$work" > "$prefix/bin/kmjpk"
home=$work/home
mkdir -p "$home"
(cd "$home" && env -u XDG_DATA_HOME -u KMJPK_DIR HOME="$home" "$exec_line")
[ "$(cat "$work/started-in")" = "$home/.local/share/kmjpk" ] || fail "started in $(cat "$work/started-in")"
(cd / && env -u KMJPK_DIR HOME="$home" XDG_DATA_HOME="$work/data" "$exec_line")
[ "$(cat "$work/started-in")" = "$work/data/kmjpk" ] || fail "started in $(cat "$work/started-in")"
(cd "$home" && env HOME="$home" KMJPK_DIR="$work/biuro" "$exec_line")
[ "$(cat "$work/started-in")" = "$work/biuro" ] || fail "started in $(cat "$work/started-in")"
echo "install test: ok"
