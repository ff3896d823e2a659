#!/usr/bin/env bash
# Builds the fuzz targets and runs one of them from the test fixtures:
#
#   fuzz/run.sh TARGET [seconds=300] [extra libFuzzer options...]
#
# TARGET is timeentry, inifile, wave or workbook. A crash, a sanitizer report,
# an input that takes over 1 s (wave) or one that allocates over 64 MB (wave)
# ends the run with the input saved in fuzz/out/crashes-TARGET/.
#
# The workbook corpus starts from the test fixtures, damaged ones included.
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
max_len=65536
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
    # The workbook streams alone too (the target puts them into a compound
    # file), when python3-xlrd is there to take them out.
    /usr/bin/python3 - "$corpus" tests/import/fixtures/*.xls <<'EOF' 2>/dev/null || true
import os, sys
import xlrd.compdoc
for path in sys.argv[2:]:
    try:
        doc = xlrd.compdoc.CompDoc(open(path, "rb").read(), logfile=open(os.devnull, "w"))
        stream = doc.get_named_stream("Workbook") or doc.get_named_stream("Book")
    except Exception:
        continue
    if stream:
        with open(os.path.join(sys.argv[1], "stream-" + os.path.basename(path)), "wb") as f:
            f.write(stream)
EOF
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
    # The long-text fixtures (up to 180 KB) stay whole, so the fuzzer starts
    # from texts that go on in CONTINUE records; a read that takes 10 s hangs.
    max_len=262144
    limits+=(-timeout=10)
    ;;
  timeentry|inifile) ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
exec "$out/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" "${limits[@]}" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$@" "$corpus"
