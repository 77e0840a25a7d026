#!/bin/bash
# Fuzzes the update package reader and installer (InstallPackage) with
# libFuzzer for a bounded time: no crash, no sanitizer report, no file
# outside the current folder. Needs clang and libclang-rt-14-dev (./setup).
#
#   tools/fuzz_update_package.sh [SECONDS]      default 60
#
# Work folder: $KMJPK_FUZZ_DIR, else build-fuzz/ in the source tree; the
# corpus kept there grows from run to run. Exit code 0 when nothing was
# found, otherwise libFuzzer's (the crashing input is left in the folder).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${KMJPK_FUZZ_DIR:-$root/build-fuzz}
mkdir -p "$out/corpus"

CXX=${CXX_FUZZ:-clang++}
"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" $(pkg-config --cflags Qt6Core) -fPIC \
    "$root/tools/updatepkg/FuzzInstallPackage.cpp" \
    "$root/src/update/UpdatePackage.cpp" \
    "$root/src/platform/CodePage.cpp" \
    "$root/src/base/WideBuffer.cpp" \
    "$root/src/base/Text.cpp" \
    "$root/src/base/UserInterface.cpp" \
    $(pkg-config --libs Qt6Core) -lz \
    -o "$out/fuzz_install_package"

# Seeds: a good package of two files in several chunks, an empty one, and
# one whose second name leaves the folder.
python3 - "$out/corpus" <<'PY'
import struct, sys, zlib, os
def entry(name, data, chunk=64):
    field = name.encode('utf-16-le').ljust(512, b'\0')
    parts = [data[i:i + chunk] for i in range(0, len(data), chunk)]
    out = field + struct.pack('<i', len(parts))
    for p in parts:
        z = zlib.compress(p)
        out += struct.pack('<II', len(p), len(z)) + z
    return out
def package(entries):
    return struct.pack('<i', len(entries)) + b''.join(entries)
seeds = {
    'seed_good': package([entry('kmjpk', os.urandom(50) * 4), entry('libtabulo.so', b'engine' * 30)]),
    'seed_empty': package([]),
    'seed_path': package([entry('kmjpk', b'x'), entry('../evil', b'y')]),
}
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
PY

# The target works in a folder of its own, so every path given is absolute.
timeout $((seconds + 120)) "$out/fuzz_install_package" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus"
