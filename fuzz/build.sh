#!/bin/sh
# Builds the libFuzzer harnesses of the readers of outside input (not run by
# CI). Run one with: fuzz/out/fuzz_timeentry -max_total_time=300 corpus-dir
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
mkdir -p "$out"
qt=$(pkg-config --cflags --libs Qt6Core)
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$here/../common"
clang++ $flags "$here/fuzz_timeentry.cpp" "$here/../common/timetext.cpp" $qt -o "$out/fuzz_timeentry"
clang++ $flags "$here/fuzz_inifile.cpp" "$here/../common/inifile.cpp" $qt -o "$out/fuzz_inifile"
