#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace spoolmar {

const PlaceExtras& PlaceCommand::extrasOrNone() const {
    static const PlaceExtras kNone;
    return extras ? *extras : kNone;
}

void PlaceCommand::setExtras(PlaceExtras e) {
    if (e == PlaceExtras{})
        extras.reset();
    else
        extras = std::make_shared<const PlaceExtras>(std::move(e));
}

namespace {

int32_t fixed(double v, double unit) {
    const double scaled = std::round(v * unit);
    if (!(scaled == scaled)) // NaN
        return 0;
    return static_cast<int32_t>(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

int16_t short16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, int32_t(INT16_MIN), int32_t(INT16_MAX)));
}

} // namespace

std::optional<Matrix> PlaceCommand::matrix() const {
    if (!hasMatrix_)
        return std::nullopt;
    const PackedMatrix& p = matrix_;
    return Matrix{p.a / 65536.0, p.b / 65536.0, p.c / 65536.0, p.d / 65536.0, double(p.tx), double(p.ty)};
}

void PlaceCommand::setMatrix(const Matrix& m) {
    matrix_ = {fixed(m.a, 65536), fixed(m.b, 65536), fixed(m.c, 65536),
               fixed(m.d, 65536), fixed(m.tx, 1),    fixed(m.ty, 1)};
    hasMatrix_ = true;
}

std::optional<ColorTransform> PlaceCommand::colorTransform() const {
    if (!hasColorTransform_)
        return std::nullopt;
    const PackedColorTransform& p = colorTransform_;
    return ColorTransform{p.mul[0], p.mul[1], p.mul[2], p.mul[3], p.add[0], p.add[1], p.add[2], p.add[3]};
}

void PlaceCommand::setColorTransform(const ColorTransform& cx) {
    colorTransform_ = {{short16(cx.rMul), short16(cx.gMul), short16(cx.bMul), short16(cx.aMul)},
                       {short16(cx.rAdd), short16(cx.gAdd), short16(cx.bAdd), short16(cx.aAdd)}};
    hasColorTransform_ = true;
}

} // namespace spoolmar
