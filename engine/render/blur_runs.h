// Where a blur changes what it blurs: a run of one value farther than the blur's reach from any other
// comes out as it went in, so only the spans about the changes (a value unlike the one before it)
// need blurring, each from the window of input it reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace spoolmar {

// A run of positions whose blurred values are computed, and the window of input they need.
struct ChangedSpan {
    int from = 0, to = 0;             // outputs
    int windowFrom = 0, windowTo = 0; // inputs
};

// The spans of positions 0..n-1 whose values `passes` boxes spreading `reach` in all may change: those
// within that reach of a change, a position whose value differs from the one before it (the values
// before 0 and from n on are zero; nextChange(x) gives the first change at x or after, n + 1 when
// there is none). Elsewhere the values are all alike over the blur's reach, and it gives each back
// (unless `flatKept` is false: the blur's rounding does not keep a run of one value, and all of 0..n-1
// is one span).
template <class NextChange>
void changedSpans(int n, int reach, bool flatKept, NextChange&& nextChange, std::vector<ChangedSpan>& spans) {
    spans.clear();
    if (!flatKept) {
        spans.push_back({0, n, 0, n});
        return;
    }
    for (int x = nextChange(0); x <= n; x = nextChange(x + 1)) {
        const int from = std::max(0, x - reach), to = std::min(n, x + reach);
        // Spans closer than their windows' overlap are one: their inputs would be read twice.
        if (!spans.empty() && from - reach <= spans.back().to + reach)
            spans.back().to = std::max(spans.back().to, to);
        else if (from < to)
            spans.push_back({from, to, 0, 0});
    }
    for (ChangedSpan& s : spans) {
        s.windowFrom = std::max(0, s.from - reach);
        s.windowTo = std::min(n, s.to + reach);
    }
}

// Adds the spans of one row to those of others (kept in order, apart from one another).
void markSpans(const std::vector<ChangedSpan>& spans, std::vector<ChangedSpan>& marks);

// The first position from x on (up to n) where one of `count` (1 to 4) rows of pixels differs from the
// pixel before it (zero before the first and from n on); n + 1 when none does. `wide`: with AVX2.
int nextPixelChange(const uint32_t* const* rows, int count, int n, int x, bool wide);

} // namespace spoolmar
