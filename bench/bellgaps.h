#pragma once
// Whether a recorded bell came through whole inside: its gaps are the runs of
// at least 1 ms below the threshold that lie between two loud samples of it.
// A tone of 300 Hz or more at half scale stays below the threshold for well
// under 0.1 ms at each zero crossing, so a gap is sound that was lost or not
// written, never the tone's own shape; the quiet after the bell's last loud
// sample is no gap.
#include <QtGlobal>
#include <algorithm>
#include <cmath>

// Gaps among the samples [from, to) of a recording at `rate`; `longestMs`,
// when given, gets the longest one's length (0 without a gap).
inline int GapsInside(const float *x, qsizetype size, int rate, qsizetype from, qsizetype to,
                      float threshold = 0.05f, double *longestMs = nullptr)
{
    int gaps = 0;
    qsizetype quietRun = 0, longest = 0;
    bool loudBefore = false;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, size); ++i) {
        if (std::fabs(x[i]) < threshold) {
            ++quietRun;
            continue;
        }
        if (loudBefore && quietRun >= rate / 1000) {
            ++gaps;
            longest = std::max(longest, quietRun);
        }
        loudBefore = true;
        quietRun = 0;
    }
    if (longestMs)
        *longestMs = double(longest) * 1000.0 / rate;
    return gaps;
}
