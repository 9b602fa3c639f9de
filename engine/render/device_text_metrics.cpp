// The device font's measures and the QFont a run is drawn in (see field_painter.h).
#include "field_painter.h"

#include "engine/render/device_fonts.h"

#include <QGuiApplication>

#include <cmath>

namespace spoolmar {

namespace {

bool fontsAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QFont deviceFont(const TextFormat& f, double pixelsPerPoint) {
    // The run's font name picks the family (see device_fonts.h); bold and italic pick the face.
    QFont font;
    font.setFamilies(deviceFamilies(f.font.value_or("")));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size.value_or(12) * pixelsPerPoint))));
    font.setBold(f.bold.value_or(false));
    font.setItalic(f.italic.value_or(false));
    font.setUnderline(f.underline.value_or(false));
    return font;
}

DeviceTextMetrics::Face* DeviceTextMetrics::faceFor(const TextFormat& f) {
    if (!fontsAvailable())
        return nullptr;
    // Measured at 20 times the size: twips, with the rounding of small pixel sizes kept out.
    const int size = static_cast<int>(std::lround(f.size.value_or(12) * 20));
    const bool bold = f.bold.value_or(false), italic = f.italic.value_or(false);
    static const std::string kNone;
    const std::string& name = f.font ? *f.font : kNone;
    // Runs measure character after character in one format: the face of the last ask is kept.
    if (last_ && size == std::get<1>(lastKey_) && bold == std::get<2>(lastKey_) &&
        italic == std::get<3>(lastKey_) && name == std::get<0>(lastKey_))
        return last_;
    auto key = std::make_tuple(name, size, bold, italic);
    auto it = faces_.find(key);
    if (it != faces_.end()) {
        last_ = &it->second;
        lastKey_ = key;
        return last_;
    }
    if (faces_.size() >= 256) {
        faces_.clear();
        last_ = nullptr;
    }
    TextFormat plain = f;
    plain.underline = false;
    Face face;
    face.metrics = std::make_unique<QFontMetricsF>(deviceFont(plain, 20));
    face.latin1.fill(-1);
    last_ = &faces_.emplace(key, std::move(face)).first->second;
    lastKey_ = key;
    return last_;
}

double DeviceTextMetrics::advance(const TextFormat& f, char32_t c) {
    Face* face = faceFor(f);
    if (!face)
        return approximate_.advance(f, c);
    if (c < face->latin1.size() && face->latin1[c] >= 0)
        return face->latin1[c];
    char32_t one[1] = {c};
    double a = face->metrics->horizontalAdvance(QString::fromUcs4(one, 1));
    if (c < face->latin1.size())
        face->latin1[c] = a;
    return a;
}

double DeviceTextMetrics::kerning(const TextFormat& f, char32_t left, char32_t right) {
    Face* face = faceFor(f);
    if (!face)
        return 0;
    if (!face->raw) {
        TextFormat plain = f;
        plain.underline = false;
        face->raw = std::make_unique<QRawFont>(QRawFont::fromFont(deviceFont(plain, 20)));
    }
    const uint64_t key = uint64_t(left) << 32 | right;
    if (auto it = face->kerning.find(key); it != face->kerning.end())
        return it->second;
    double adjustment = 0;
    const char32_t pair[2] = {left, right};
    QString chars = QString::fromUcs4(pair, 2);
    quint32 glyphs[4] = {};
    int count = 4;
    if (face->raw->isValid() &&
        face->raw->glyphIndexesForChars(chars.constData(), chars.size(), glyphs, &count) && count == 2) {
        QPointF plainAdvances[2], kerned[2];
        if (face->raw->advancesForGlyphIndexes(glyphs, plainAdvances, 2, QRawFont::UseDesignMetrics) &&
            face->raw->advancesForGlyphIndexes(glyphs, kerned, 2,
                                               QRawFont::UseDesignMetrics | QRawFont::KernedAdvances))
            adjustment = kerned[0].x() - plainAdvances[0].x();
    }
    if (face->kerning.size() < 4096)
        face->kerning.emplace(key, adjustment);
    return adjustment;
}

double DeviceTextMetrics::ascent(const TextFormat& f) {
    Face* face = faceFor(f);
    return face ? face->metrics->ascent() : approximate_.ascent(f);
}

double DeviceTextMetrics::descent(const TextFormat& f) {
    Face* face = faceFor(f);
    return face ? face->metrics->descent() : approximate_.descent(f);
}

} // namespace spoolmar
