#include "band_plan.h"

#include <algorithm>
#include <cmath>

namespace spoolmar {

namespace {
// A pixel of background fill costs about this much of a covered pixel (a plain store against a read,
// a coverage and a blend).
constexpr double kFillWeight = 0.125;
} // namespace

std::vector<int> balancedBands(const PreparedFrame& frame, int bands, int minRows) {
    const int height = frame.height, width = frame.width;
    minRows = std::max(1, minRows);
    bands = std::clamp(bands, 1, std::max(1, height / minRows));
    if (bands <= 1 || width <= 0)
        return {0, std::max(0, height)};
    // Each box adds its clipped width to the rows it spans: differences per row, summed down.
    std::vector<double> change(static_cast<size_t>(height) + 1, 0.0);
    auto addBox = [&](double x0, double y0, double x1, double y1) {
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return;
        x0 = std::clamp(x0, 0.0, double(width));
        x1 = std::clamp(x1, 0.0, double(width));
        const int top = static_cast<int>(std::clamp(std::floor(y0), 0.0, double(height)));
        const int bottom = static_cast<int>(std::clamp(std::ceil(y1) + 1, 0.0, double(height)));
        if (x1 <= x0 || bottom <= top)
            return;
        change[static_cast<size_t>(top)] += x1 - x0;
        change[static_cast<size_t>(bottom)] -= x1 - x0;
    };
    for (const PreparedShape& s : frame.shapes)
        if (!s.pixelBounds.empty())
            addBox(s.pixelBounds.xmin, s.pixelBounds.ymin, s.pixelBounds.xmax, s.pixelBounds.ymax);
    for (const PreparedLayer& l : frame.layers)
        if (l.pixels && !l.pixels->empty()) {
            const PixelBox b = l.pixels->box();
            addBox(b.x0, b.y0, b.x1, b.y1 - 1);
        }
    std::vector<double> work(static_cast<size_t>(height));
    double covered = 0, total = 0;
    for (int y = 0; y < height; ++y) {
        covered += change[static_cast<size_t>(y)];
        work[static_cast<size_t>(y)] = std::max(0.0, covered) + width * kFillWeight;
        total += work[static_cast<size_t>(y)];
    }
    std::vector<int> starts{0};
    const double share = total / bands;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        sum += work[static_cast<size_t>(y)];
        const int next = y + 1;
        if (static_cast<int>(starts.size()) < bands && sum >= share * static_cast<double>(starts.size()) &&
            next - starts.back() >= minRows && height - next >= minRows)
            starts.push_back(next);
    }
    starts.push_back(height);
    return starts;
}

} // namespace spoolmar
