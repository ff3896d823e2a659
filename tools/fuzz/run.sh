#!/usr/bin/env bash
# Builds the workbook reader's fuzz target with clang (libFuzzer, ASan, UBSan)
# and runs it over the committed workbooks as seeds.
#   tools/fuzz/run.sh [seconds] [extra libFuzzer options...]
# FUZZ_SKIP_FREEXL=1 leaves FreeXL out (it crashes on damaged files; that is
# what the reader process is for) and fuzzes only this project's own code.
# FUZZ_SANITIZERS=fuzzer builds without AddressSanitizer: FreeXL's iconv call
# reads past a stack buffer on most damaged files, which ASan stops at, so a
# hunt for files that really crash FreeXL runs without it.
set -euo pipefail
cd "$(dirname "$0")/../.."
secs="${1:-300}"; shift || true
san="${FUZZ_SANITIZERS:-fuzzer,address,undefined}"
out=build-fuzz/${san//,/-}
mkdir -p "$out/crashes" build-fuzz/corpus
cp -n tests/import/fixtures/*.xls build-fuzz/corpus/ 2>/dev/null || true
src=admin/xlsread
clang++ -std=c++20 -g -O1 -fPIC -fsanitize="$san" -DQT_NO_KEYWORDS \
  -I"$src" $(pkg-config --cflags Qt6Core freexl libgsf-1) \
  tools/fuzz/fuzz_workbook.cpp "$src/biffcells.cpp" "$src/xlsbook.cpp" "$src/xlsprotocol.cpp" \
  $(pkg-config --libs Qt6Core freexl libgsf-1) -o "$out/fuzz_workbook"
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  "$out/fuzz_workbook" -max_total_time="$secs" -rss_limit_mb=4096 -max_len=65536 \
  -artifact_prefix="$out/crashes/" "$@" build-fuzz/corpus
