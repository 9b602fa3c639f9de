#include "text_positions.h"

#include <algorithm>
#include <cmath>

namespace spoolmar {

TextPositions::TextPositions(const StyledText& text, const TextLayout& layout, TextMetrics& metrics) {
    std::u32string plain;
    for (const TextRun& r : text.runs())
        plain += r.text;
    length_ = plain.size();
    size_t pos = 0;
    for (const LaidLine& laid : layout.lines) {
        Line line;
        line.top = laid.top;
        line.height = laid.height;
        starts_.push_back(pos);
        double x = laid.pieces.empty() ? 0 : laid.pieces.front().x;
        line.gaps.push_back(x);
        for (const LaidPiece& piece : laid.pieces) {
            x = piece.x;
            const TextFormat& f = text.runs()[std::min(piece.run, text.runs().size() - 1)].format;
            for (size_t k = 0; k < piece.text.size(); ++k) {
                // A layout made without advances (by hand) takes the font's.
                x += k < piece.advances.size() ? piece.advances[k] : metrics.advance(f, piece.text[k]);
                line.gaps.push_back(x);
            }
            pos += piece.text.size();
        }
        // A paragraph's end, or the space a wrapped line broke at, belongs to no line.
        if (pos < plain.size() && (plain[pos] == U'\r' || plain[pos] == U' '))
            ++pos;
        lines_.push_back(std::move(line));
    }
    if (lines_.empty()) {
        lines_.push_back({});
        lines_.back().gaps.push_back(0);
        starts_.push_back(0);
    }
}

CaretPlace TextPositions::caretAt(size_t index) const {
    index = std::min(index, length_);
    size_t line = std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin();
    line = line == 0 ? 0 : line - 1;
    const Line& l = lines_[line];
    size_t within = std::min(index - starts_[line], l.gaps.size() - 1);
    return {line, l.gaps[within], l.top, l.height};
}

CaretPlace TextPositions::placeOn(size_t line, size_t index) const {
    line = std::min(line, lines_.size() - 1);
    const Line& l = lines_[line];
    size_t within = index > starts_[line] ? std::min(index - starts_[line], l.gaps.size() - 1) : 0;
    return {line, l.gaps[within], l.top, l.height};
}

size_t TextPositions::indexAt(double x, double y) const {
    size_t line = 0;
    while (line + 1 < lines_.size() && y >= lines_[line + 1].top)
        ++line;
    const std::vector<double>& gaps = lines_[line].gaps;
    size_t best = 0;
    for (size_t i = 1; i < gaps.size(); ++i)
        if (std::abs(gaps[i] - x) < std::abs(gaps[best] - x))
            best = i;
    return std::min(starts_[line] + best, length_);
}

size_t TextPositions::lineMove(size_t index, int lines) const {
    CaretPlace at = caretAt(index);
    long target = static_cast<long>(at.line) + lines;
    if (target < 0)
        return 0;
    if (target >= static_cast<long>(lines_.size()))
        return length_;
    const Line& l = lines_[static_cast<size_t>(target)];
    return indexAt(at.x, l.top + l.height / 2);
}

} // namespace spoolmar
