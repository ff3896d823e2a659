// libFuzzer harness for the ring-time parser: any text, typed or pasted, is
// either no time or a time whose clock text reads back to the same second,
// both through this parser and through the runner's.
#include "timetext.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto t = ParseTimeEntry(text);
    if (t) {
        if (!t->isValid() || t->msec() != 0)
            abort();
        const QString clock = ClockText(*t);
        const auto again = ParseTimeEntry(clock);
        const auto runner = TryParseTime(clock);
        if (!again || *again != *t || !runner || *runner != *t || clock.size() != 8)
            abort();
    }
    // The runner's parser on the same text must not fall over either.
    (void)TryParseTime(text);
    return 0;
}
