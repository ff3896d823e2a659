#!/usr/bin/env bash
# Builds the fuzz targets and runs one of them from the test fixtures:
#
#   fuzz/run.sh TARGET [seconds=300] [extra libFuzzer options...]
#
# TARGET is timeentry, inifile, wave or workbook. A crash, a sanitizer report,
# an input that takes over 1 s (wave) or one that allocates over 64 MB (wave)
# ends the run with the input saved in fuzz/out/crashes-TARGET/.
#
# For workbooks, FUZZ_SKIP_FREEXL=1 fuzzes only this project's own code:
# FreeXL crashes on damaged files, which is why Velmor reads workbooks in a
# process of their own. FUZZ_SANITIZERS=fuzzer builds without
# AddressSanitizer, which stops at once on FreeXL's over-read in iconv, to hunt
# for files that really crash FreeXL.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?target: timeentry, inifile, wave or workbook}"
seconds="${2:-300}"
shift $(( $# < 2 ? $# : 2 ))
bash fuzz/build.sh
out=fuzz/out
corpus="$out/corpus-$target"
crashes="$out/crashes-$target"
mkdir -p "$corpus" "$crashes"
limits=(-rss_limit_mb=4096)
case "$target" in
  wave)
    cp -n tests/runner/fixtures/*.wav "$corpus/" 2>/dev/null || true
    limits=(-timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=64)
    # The sanitizer's periodic return of freed memory to the system stalls for
    # seconds on a loaded machine (seen inside madvise), which libFuzzer would
    # report as a hang of the input being run.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1}"
    ;;
  workbook)
    cp -n tests/import/fixtures/*.xls "$corpus/" 2>/dev/null || true
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
    ;;
  timeentry|inifile) ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
exec "$out/fuzz_$target" -max_total_time="$seconds" -max_len=65536 "${limits[@]}" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$@" "$corpus"
