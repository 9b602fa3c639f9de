#include "styled_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace spoolmar {

namespace {

template <class T> void applyOne(std::optional<T>& to, const std::optional<T>& from) {
    if (from)
        to = from;
}
template <class T> void keepEqual(std::optional<T>& a, const std::optional<T>& b) {
    if (a != b)
        a.reset();
}

} // namespace

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0xF8)
            extra = 0;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += extra + 1;
        }
    }
    return out;
}

std::string encodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18 & 0x07));
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

double clampFontSize(double s) {
    return std::isfinite(s) ? std::clamp(s, kMinFontSize, kMaxFontSize) : 12;
}

// ---------------------------------------------------------------- TextFormat

void TextFormat::apply(const TextFormat& o) {
    applyOne(font, o.font);
    if (o.size)
        size = clampFontSize(*o.size);
    applyOne(color, o.color);
    applyOne(bold, o.bold);
    applyOne(italic, o.italic);
    applyOne(underline, o.underline);
    applyOne(url, o.url);
    applyOne(target, o.target);
    applyOne(align, o.align);
    applyOne(leftMargin, o.leftMargin);
    applyOne(rightMargin, o.rightMargin);
    applyOne(indent, o.indent);
    applyOne(leading, o.leading);
    applyOne(blockIndent, o.blockIndent);
    applyOne(letterSpacing, o.letterSpacing);
    applyOne(kerning, o.kerning);
    applyOne(bullet, o.bullet);
    applyOne(tabStops, o.tabStops);
}

void TextFormat::intersect(const TextFormat& o) {
    keepEqual(font, o.font);
    keepEqual(size, o.size);
    keepEqual(color, o.color);
    keepEqual(bold, o.bold);
    keepEqual(italic, o.italic);
    keepEqual(underline, o.underline);
    keepEqual(url, o.url);
    keepEqual(target, o.target);
    keepEqual(align, o.align);
    keepEqual(leftMargin, o.leftMargin);
    keepEqual(rightMargin, o.rightMargin);
    keepEqual(indent, o.indent);
    keepEqual(leading, o.leading);
    keepEqual(blockIndent, o.blockIndent);
    keepEqual(letterSpacing, o.letterSpacing);
    keepEqual(kerning, o.kerning);
    keepEqual(bullet, o.bullet);
    keepEqual(tabStops, o.tabStops);
}

TextFormat TextFormat::defaults() {
    TextFormat f;
    f.font = "Times New Roman";
    f.size = 12;
    f.color = 0;
    f.bold = f.italic = f.underline = false;
    f.url = f.target = "";
    f.align = TextAlign::Left;
    f.leftMargin = f.rightMargin = f.indent = f.leading = 0;
    f.blockIndent = f.letterSpacing = 0;
    f.kerning = f.bullet = false;
    f.tabStops = std::vector<double>();
    return f;
}

// ---------------------------------------------------------------- StyledText

void StyledText::append(std::u32string text, const TextFormat& format) {
    size_t room = kMaxChars - std::min(kMaxChars, length());
    if (text.size() > room)
        text.resize(room);
    if (text.empty())
        return;
    if (!runs_.empty() && (runs_.back().format == format || runs_.size() >= kMaxRuns))
        runs_.back().text += text;
    else
        runs_.push_back({std::move(text), format});
}

void StyledText::merge() {
    std::vector<TextRun> out;
    for (TextRun& r : runs_) {
        if (r.text.empty())
            continue;
        if (!out.empty() && out.back().format == r.format)
            out.back().text += r.text;
        else
            out.push_back(std::move(r));
    }
    runs_ = std::move(out);
}

void StyledText::setPlain(std::string_view utf8, const TextFormat& format) {
    runs_.clear();
    images_.clear();
    std::u32string text = decodeUtf8(utf8.substr(0, kMaxChars * 4));
    std::u32string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        clean += text[i] == '\n' ? U'\r' : text[i];
    }
    append(std::move(clean), format);
}

std::string StyledText::plain() const {
    std::string out;
    for (const TextRun& r : runs_)
        out += encodeUtf8(r.text);
    return out;
}

size_t StyledText::length() const {
    size_t n = 0;
    for (const TextRun& r : runs_)
        n += r.text.size();
    return n;
}

void StyledText::setFormat(size_t begin, size_t end, const TextFormat& format) {
    end = std::min(end, length());
    if (begin >= end)
        return;
    std::vector<TextRun> out;
    size_t pos = 0;
    for (TextRun& r : runs_) {
        size_t a = pos, b = pos + r.text.size();
        pos = b;
        size_t from = std::clamp(begin, a, b), to = std::clamp(end, a, b);
        if (from == to) {
            out.push_back(std::move(r));
            continue;
        }
        TextFormat changed = r.format;
        changed.apply(format);
        if (from > a)
            out.push_back({r.text.substr(0, from - a), r.format});
        out.push_back({r.text.substr(from - a, to - from), changed});
        if (to < b)
            out.push_back({r.text.substr(to - a), r.format});
    }
    runs_ = std::move(out);
    merge();
    if (runs_.size() > kMaxRuns) {
        // Too many formats: the last runs take the format of the one before them.
        for (size_t k = kMaxRuns; k < runs_.size(); ++k)
            runs_[kMaxRuns - 1].text += runs_[k].text;
        runs_.resize(kMaxRuns);
    }
}

TextFormat StyledText::formatOf(size_t begin, size_t end) const {
    if (runs_.empty())
        return TextFormat::defaults();
    size_t n = length();
    end = std::min(end, n);
    if (begin >= end) {
        // An empty range: the format of the character before it (or the first).
        size_t at = begin == 0 ? 0 : std::min(begin, n) - 1;
        size_t pos = 0;
        for (const TextRun& r : runs_) {
            if (at < pos + r.text.size())
                return r.format;
            pos += r.text.size();
        }
        return runs_.back().format;
    }
    std::optional<TextFormat> shared;
    size_t pos = 0;
    for (const TextRun& r : runs_) {
        size_t a = pos, b = pos + r.text.size();
        pos = b;
        if (b <= begin || a >= end)
            continue;
        if (!shared)
            shared = r.format;
        else
            shared->intersect(r.format);
    }
    return shared.value_or(TextFormat::defaults());
}

} // namespace spoolmar
