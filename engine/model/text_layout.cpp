// Text laid out into lines: widths from the font's measures, paragraphs broken at spaces, aligned,
// indented and spaced as their formats say.
#include "styled_text.h"

#include <algorithm>
#include <cmath>

namespace spoolmar {

// ---------------------------------------------------------------- measures and layout

double ApproximateMetrics::advance(const TextFormat& f, char32_t c) {
    double size = f.size.value_or(12) * 20;
    return c == ' ' ? size * 0.32 : size * 0.6;
}
double ApproximateMetrics::ascent(const TextFormat& f) {
    return f.size.value_or(12) * 20 * 0.93;
}
double ApproximateMetrics::descent(const TextFormat& f) {
    return f.size.value_or(12) * 20 * 0.24;
}

namespace {

struct Char {
    char32_t c;
    size_t run;
    double advance; // the font's, with letter spacing and kerning; a tab's is found on its line
};

// The next tab stop right of `x` (twips from the paragraph's margin).
double nextTabStop(const TextFormat& f, double x) {
    double next = -1; // the nearest stop given right of x, in whatever order they were given
    for (double stop : f.tabStops.value_or(std::vector<double>()))
        if (stop * 20 > x + 0.5 && (next < 0 || stop * 20 < next))
            next = stop * 20;
    if (next >= 0)
        return next;
    return (std::floor(x / kDefaultTabStop + 1e-9) + 1) * kDefaultTabStop;
}

} // namespace

TextLayout layoutText(const StyledText& text, const LayoutBox& box, TextMetrics& metrics) {
    TextLayout out;
    const auto& runs = text.runs();
    const auto& images = text.images();
    std::vector<Char> paragraph;
    std::vector<double> advances; // of the line being broken: tabs take theirs from where they fall
    std::vector<size_t> imageOf;  // the image of each character of the paragraph (SIZE_MAX: none)
    size_t nextImage = 0;
    double top = 0;
    // Images standing at a margin: what they keep from the lines beside them, down to `bottom`.
    struct Float {
        bool right = false;
        double bottom = 0, extent = 0;
    };
    std::vector<Float> floats;
    std::vector<bool> floated(images.size(), false);
    auto intrusion = [&](bool rightSide, double at) {
        double sum = 0;
        for (const Float& f : floats)
            if (f.right == rightSide && f.bottom > at)
                sum += f.extent;
        return sum;
    };
    // Breaks one paragraph into lines.
    auto layParagraph = [&](size_t paragraphRun) {
        if (out.lines.size() >= kMaxLaidLines)
            return;
        const TextFormat& pf = runs[paragraphRun].format;
        const bool bullet = pf.bullet.value_or(false);
        const double margin = (pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0)) * 20;
        const double left = margin + (bullet ? kBulletIndent : 0), right = pf.rightMargin.value_or(0) * 20;
        const double indent = pf.indent.value_or(0) * 20, leading = pf.leading.value_or(0) * 20;
        const TextAlign align = pf.align.value_or(TextAlign::Left);
        size_t start = 0;
        bool first = true;
        do {
            const double baseLeft = left + (first ? indent : 0);
            double lineLeft = 0, avail = 0;
            auto besideFloats = [&] {
                lineLeft = baseLeft + intrusion(false, top);
                avail = box.width - lineLeft - right - intrusion(true, top);
            };
            besideFloats();
            size_t end = start, lastSpace = SIZE_MAX;
            double width = 0;
            advances.resize(paragraph.size());
            for (; end < paragraph.size(); ++end) {
                if (size_t image = imageOf[end];
                    image != SIZE_MAX && images[image].floats && !floated[image]) {
                    // From the top of the line it is met on, at the margin beside the images there.
                    const TextImage& img = images[image];
                    LaidImage placed{image, 0, top + img.vspace * 20, img.width * 20, img.height * 20};
                    placed.x = img.alignRight
                                   ? box.width - right - intrusion(true, top) - (img.hspace + img.width) * 20
                                   : left + intrusion(false, top) + img.hspace * 20;
                    floats.push_back({img.alignRight, top + (img.height + 2 * img.vspace) * 20,
                                      (img.width + 2 * img.hspace) * 20});
                    floated[image] = true;
                    out.images.push_back(placed);
                    besideFloats();
                }
                double adv = paragraph[end].advance;
                if (paragraph[end].c == U'\t')
                    adv = nextTabStop(runs[paragraph[end].run].format, lineLeft - margin + width) -
                          (lineLeft - margin + width);
                if (box.wordWrap && end > start && width + adv > avail && paragraph[end].c != ' ') {
                    if (lastSpace != SIZE_MAX)
                        end = lastSpace;
                    break;
                }
                if (paragraph[end].c == ' ')
                    lastSpace = end;
                advances[end] = adv;
                width += adv;
            }
            size_t visibleEnd = end;
            while (visibleEnd > start && paragraph[visibleEnd - 1].c == ' ')
                --visibleEnd;
            LaidLine line;
            double ascent = 0, descent = 0, x = 0;
            std::vector<LaidImage> placed;
            for (size_t k = start; k < end; ++k) {
                const Char& ch = paragraph[k];
                if (line.pieces.empty() || line.pieces.back().run != ch.run)
                    line.pieces.push_back({ch.run, {}, x, 0, {}});
                LaidPiece& piece = line.pieces.back();
                piece.text += ch.c;
                piece.advances.push_back(advances[k]);
                piece.width += advances[k];
                if (size_t image = imageOf[k]; image != SIZE_MAX && !images[image].floats) {
                    const TextImage& img = images[image];
                    placed.push_back({image, x + img.hspace * 20, 0, img.width * 20, img.height * 20});
                    ascent = std::max(ascent, (img.height + img.vspace) * 20);
                }
                x += advances[k];
                if (k < visibleEnd)
                    line.width = x;
            }
            std::vector<size_t> used;
            for (const LaidPiece& p : line.pieces)
                used.push_back(p.run);
            if (used.empty())
                used.push_back(paragraphRun);
            for (size_t r : used) {
                ascent = std::max(ascent, metrics.ascent(runs[r].format));
                descent = std::max(descent, metrics.descent(runs[r].format));
            }
            double shift = lineLeft;
            if (align == TextAlign::Right)
                shift = lineLeft + avail - line.width;
            else if (align == TextAlign::Center)
                shift = lineLeft + (avail - line.width) / 2;
            for (LaidPiece& p : line.pieces)
                p.x += shift;
            line.top = top;
            line.baseline = top + ascent;
            line.height = ascent + descent;
            if (bullet && first) {
                line.bullet = true;
                line.bulletX = margin + kBulletInset;
                line.bulletRun = paragraphRun;
            }
            for (LaidImage& img : placed) {
                img.x += shift;
                img.top = line.baseline - img.height;
                out.images.push_back(img);
            }
            out.width = std::max(out.width, line.width + lineLeft);
            top += line.height + leading;
            out.height = top - leading;
            out.lines.push_back(std::move(line));
            first = false;
            start = end < paragraph.size() && paragraph[end].c == ' ' ? end + 1 : end;
        } while (start < paragraph.size() && out.lines.size() < kMaxLaidLines);
    };
    auto endParagraph = [&](size_t paragraphRun) {
        // Kerning: the font's pair adjustments, between characters of one run that asks for them.
        for (size_t k = 0; k + 1 < paragraph.size(); ++k)
            if (paragraph[k].run == paragraph[k + 1].run &&
                runs[paragraph[k].run].format.kerning.value_or(false))
                paragraph[k].advance +=
                    metrics.kerning(runs[paragraph[k].run].format, paragraph[k].c, paragraph[k + 1].c);
        layParagraph(paragraphRun);
        paragraph.clear();
        imageOf.clear();
    };
    size_t paragraphRun = 0;
    bool atStart = true;
    for (size_t r = 0; r < runs.size() && out.lines.size() < kMaxLaidLines; ++r) {
        const TextFormat& f = runs[r].format;
        const double spacing = f.letterSpacing.value_or(0) * 20;
        for (char32_t c : runs[r].text) {
            if (out.lines.size() >= kMaxLaidLines)
                break; // every paragraph lays at least one line: empty ones count too
            if (atStart) {
                paragraphRun = r;
                atStart = false;
            }
            if (c == '\r') {
                endParagraph(paragraphRun);
                atStart = true;
                continue;
            }
            if (c == kImageChar && !box.password) {
                size_t image = nextImage < images.size() ? nextImage++ : SIZE_MAX;
                double w = image == SIZE_MAX || images[image].floats
                               ? 0
                               : (images[image].width + 2 * images[image].hspace) * 20;
                paragraph.push_back({c, r, w});
                imageOf.push_back(image);
                continue;
            }
            char32_t shown = box.password ? U'*' : c;
            paragraph.push_back({shown, r, metrics.advance(f, shown) + spacing});
            imageOf.push_back(SIZE_MAX);
        }
    }
    if (!runs.empty() && (!paragraph.empty() || atStart) && out.lines.size() < kMaxLaidLines)
        endParagraph(atStart ? runs.size() - 1 : paragraphRun);
    if (runs.empty())
        out.width = out.height = 0;
    // The text reaches down to its images at the margins too.
    for (const LaidImage& img : out.images)
        if (images[img.image].floats)
            out.height = std::max(out.height, img.top + img.height);
    return out;
}

const char* alignName(TextAlign a) {
    switch (a) {
    case TextAlign::Right:
        return "right";
    case TextAlign::Center:
        return "center";
    case TextAlign::Justify:
        return "justify";
    default:
        return "left";
    }
}

LayoutBox layoutBoxOf(const TextFieldLook& look) {
    LayoutBox box;
    box.width = std::max(0.0, look.box.width() - 2 * kTextGutter);
    box.wordWrap = look.wordWrap;
    box.password = look.password;
    return box;
}

} // namespace spoolmar
