#!/bin/bash
# Fuzzes the readers of KSeF's files (metadata JSON, receipts, invoices, ZIP
# archives; ReadKsefBytes) with libFuzzer for a bounded time: no crash, no
# sanitizer report, and a failed reading always ends with its message and no
# records. Needs clang and libclang-rt-14-dev (./setup).
#
#   tools/fuzz_ksef.sh [SECONDS]      default 60
#
# Work folder: $KMJPK_FUZZ_DIR, else build-fuzz/ in the source tree; the
# corpus kept there (corpus-ksef/) grows from run to run. Exit code 0 when
# nothing was found, otherwise libFuzzer's (the crashing input is left in
# the folder).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${KMJPK_FUZZ_DIR:-$root/build-fuzz}
mkdir -p "$out/corpus-ksef"

CXX=${CXX_FUZZ:-clang++}
"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" $(pkg-config --cflags Qt6Core libxml-2.0 libzip) -fPIC \
    "$root/tests/ksef/FuzzKsefReaders.cpp" \
    "$root/src/ksef/KsefReaders.cpp" \
    "$root/src/ksef/KsefNumber.cpp" \
    "$root/src/platform/CodePage.cpp" \
    $(pkg-config --libs Qt6Core libxml-2.0 libzip) \
    -o "$out/fuzz_ksef_readers"

# Seeds: a metadata JSON, a receipt, an invoice and a ZIP package of them.
python3 - "$out/corpus-ksef" <<'PY'
import io, os, sys, zipfile
number = '5265877635-20250826-0100001AF629-AF'
meta = ('{"invoices": [{"ksefNumber": "%s", "invoiceNumber": "FV/1/2026", "issueDate": "2026-02-03", '
        '"seller": {"nip": "5265877635"}, "buyer": {"identifier": {"type": "Nip", "value": "5252248481"}}, '
        '"grossAmount": 123.45, "currency": "PLN"}]}' % number)
upo = ('<?xml version="1.0" encoding="utf-8"?><Potwierdzenie xmlns="http://upo.schematy.mf.gov.pl/KSeF/v4-3">'
       '<Dokument><NipSprzedawcy>5265877635</NipSprzedawcy><NumerKSeFDokumentu>%s</NumerKSeFDokumentu>'
       '<NumerFaktury>FV/1/2026</NumerFaktury><DataWystawieniaFaktury>2026-02-03</DataWystawieniaFaktury>'
       '</Dokument></Potwierdzenie>' % number)
fa = ('<?xml version="1.0" encoding="UTF-8"?><Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">'
      '<Podmiot1><DaneIdentyfikacyjne><NIP>5265877635</NIP></DaneIdentyfikacyjne></Podmiot1>'
      '<Podmiot2><DaneIdentyfikacyjne><NIP>5252248481</NIP></DaneIdentyfikacyjne></Podmiot2>'
      '<Fa><KodWaluty>PLN</KodWaluty><P_1>2026-02-03</P_1><P_2>FV/1/2026</P_2><P_15>123.45</P_15></Fa></Faktura>')
package = io.BytesIO()
with zipfile.ZipFile(package, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_metadata.json', meta)
    z.writestr(number + '.xml', fa)
seeds = {'seed_json': meta.encode(), 'seed_upo': upo.encode(), 'seed_fa': fa.encode(),
         'seed_zip': package.getvalue()}
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
PY

timeout $((seconds + 120)) "$out/fuzz_ksef_readers" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus-ksef"
