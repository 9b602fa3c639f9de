#include "coverage_curve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace spoolmar {

namespace {

// Curves are kept per whole step of the two settings; a movie animating them through more pairs than
// this starts the cache over.
constexpr size_t kMaxKeptCurves = 256;

CoverageCurve makeCurve(double thickness, double sharpness) {
    const double g = std::exp2(-thickness / 200), k = std::exp2(sharpness / 200);
    CoverageCurve curve;
    for (int i = 0; i < 256; ++i) {
        const double u = std::pow(i / 255.0, g);
        const double a = std::pow(u, k), b = std::pow(1 - u, k);
        const double c = a + b > 0 ? a / (a + b) : u;
        curve.table[size_t(i)] = static_cast<uint8_t>(std::clamp(std::lround(c * 255), 0L, 255L));
    }
    curve.table[0] = 0;
    curve.table[255] = 255;
    return curve;
}

} // namespace

std::shared_ptr<const CoverageCurve> coverageCurveFor(float thickness, float sharpness) {
    auto step = [](float v, float limit) {
        return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, -limit, limit)));
    };
    const int t = step(thickness, 200), s = step(sharpness, 400);
    if (t == 0 && s == 0)
        return nullptr;
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::shared_ptr<const CoverageCurve>> kept;
    std::lock_guard<std::mutex> hold(lock);
    if (kept.size() >= kMaxKeptCurves && !kept.count({t, s}))
        kept.clear();
    auto& curve = kept[{t, s}];
    if (!curve)
        curve = std::make_shared<const CoverageCurve>(makeCurve(t, s));
    return curve;
}

} // namespace spoolmar
