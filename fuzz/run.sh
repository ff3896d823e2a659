#!/usr/bin/env bash
# Builds the sound reader's fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it from the WAV fixtures:
#
#   fuzz/run.sh [seconds=300] [jobs=1]
#
# A crash, a sanitizer report, an input that takes over 1 s or one that
# allocates over 64 MB ends the run with the input saved in fuzz/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
jobs="${2:-1}"
out=fuzz/out
mkdir -p "$out/corpus"
cp -n tests/runner/fixtures/*.wav "$out/corpus/" 2>/dev/null || true
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fPIC -I runner $(pkg-config --cflags Qt6Multimedia sndfile soxr) \
  runner/wavesound.cpp fuzz/wave_fuzz.cpp \
  $(pkg-config --libs Qt6Multimedia sndfile soxr) -o "$out/wave_fuzz"
cd "$out"
# The sanitizer's periodic return of freed memory to the system stalls for
# seconds on a loaded machine (seen inside madvise), which libFuzzer would
# report as a hang of the input being run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1}"
exec ./wave_fuzz -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=64 \
  -max_len=65536 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 corpus
