#!/usr/bin/env bash
# Builds the libFuzzer targets over the readers of outside input into
# fuzz/out/ (clang; not run by CI):
#   fuzz_timeentry  typed ring times
#   fuzz_inifile    the configuration file
#   fuzz_wave       sound files: reader, decoder and the stream that plays them
#   fuzz_workbook   .xls workbooks: the whole reader (compound file, records, cells, texts)
#                   and the pipe format
# FUZZ_SANITIZERS (default fuzzer,address,undefined) changes the sanitizers;

set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top="$here/.."
out="$here/out"
mkdir -p "$out"
san="${FUZZ_SANITIZERS:-fuzzer,address,undefined}"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize="$san" -fno-sanitize-recover=undefined)
qt() { pkg-config "$@" Qt6Core; }
# shellcheck disable=SC2046
clang++ "${flags[@]}" -I"$top/common" $(qt --cflags) "$here/fuzz_timeentry.cpp" "$top/common/timetext.cpp" \
  $(qt --libs) -o "$out/fuzz_timeentry"
# shellcheck disable=SC2046
clang++ "${flags[@]}" -I"$top/common" $(qt --cflags) "$here/fuzz_inifile.cpp" "$top/common/inifile.cpp" \
  $(qt --libs) -o "$out/fuzz_inifile"
# shellcheck disable=SC2046
clang++ "${flags[@]}" -I"$top/runner" $(pkg-config --cflags Qt6Multimedia sndfile soxr) \
  "$top/runner/wavesound.cpp" "$top/runner/soundfile.cpp" "$here/fuzz_wave.cpp" \
  $(pkg-config --libs Qt6Multimedia sndfile soxr) -o "$out/fuzz_wave"
xls="$top/admin/xlsread"
# shellcheck disable=SC2046
# The tests' workbook builder puts inputs that are no compound file into one.
clang++ "${flags[@]}" -DQT_NO_KEYWORDS -I"$xls" -I"$top/tests/import" \
  $(pkg-config --cflags Qt6Core libgsf-1) \
  "$here/fuzz_workbook.cpp" "$xls/biffstream.cpp" "$xls/biffcells.cpp" "$xls/xlsbook.cpp" "$xls/xlsprotocol.cpp" \
  "$top/tests/import/biffbook.cpp" \
  $(pkg-config --libs Qt6Core libgsf-1) -o "$out/fuzz_workbook"
