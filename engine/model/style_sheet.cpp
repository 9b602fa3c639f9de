#include "style_sheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace spoolmar {

namespace {

using Style = StyleSheet::Style;

std::string lowerOf(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// CSS without its comments.
std::string withoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size();) {
        if (css.substr(i, 2) == "/*") {
            size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            out += ' ';
            continue;
        }
        out += css[i++];
    }
    return out;
}

std::optional<double> pixelsOf(const Style& s, const char* name, double lo, double hi) {
    auto it = s.find(name);
    if (it == s.end())
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str() || !std::isfinite(v))
        return std::nullopt;
    return std::clamp(v, lo, hi);
}

std::optional<std::string> wordOf(const Style& s, const char* name) {
    auto it = s.find(name);
    if (it == s.end())
        return std::nullopt;
    return lowerOf(trimmed(it->second));
}

} // namespace

std::optional<uint32_t> parseColorValue(std::string_view v) {
    v = trimmed(v);
    if (!v.empty() && v[0] == '#')
        v.remove_prefix(1);
    if (v.empty() || v.size() > 8)
        return std::nullopt;
    uint32_t c = 0;
    for (char ch : v) {
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                         : -1;
        if (d < 0)
            return std::nullopt;
        c = c << 4 | static_cast<uint32_t>(d);
    }
    return c & 0xFFFFFF;
}

std::string scriptPropertyName(std::string_view css) {
    std::string out;
    bool upper = false;
    for (char c : trimmed(css)) {
        if (c == '-') {
            upper = !out.empty();
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                     : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return out;
}

bool StyleSheet::parseCss(std::string_view text) {
    if (text.size() > kMaxCssBytes)
        return false;
    const std::string css = withoutComments(text);
    std::vector<std::pair<std::vector<std::string>, Style>> read;
    size_t i = 0;
    while (i < css.size()) {
        size_t open = css.find('{', i);
        if (open == std::string::npos) {
            if (!trimmed(std::string_view(css).substr(i)).empty())
                return false; // a selector without its block
            break;
        }
        size_t close = css.find('}', open);
        if (close == std::string::npos)
            return false;
        std::vector<std::string> selectors;
        std::string_view names = std::string_view(css).substr(i, open - i);
        for (size_t k = 0; k <= names.size();) {
            size_t comma = std::min(names.find(',', k), names.size());
            std::string_view name = trimmed(names.substr(k, comma - k));
            if (!name.empty())
                selectors.push_back(lowerOf(name));
            k = comma + 1;
        }
        if (selectors.empty())
            return false;
        Style style;
        std::string_view body = std::string_view(css).substr(open + 1, close - open - 1);
        for (size_t k = 0; k < body.size() && style.size() < kMaxProperties;) {
            size_t semi = std::min(body.find(';', k), body.size());
            std::string_view decl = body.substr(k, semi - k);
            size_t colon = decl.find(':');
            if (colon != std::string_view::npos) {
                std::string name = scriptPropertyName(decl.substr(0, colon));
                if (!name.empty())
                    style[name] = std::string(trimmed(decl.substr(colon + 1)));
            }
            k = semi + 1;
        }
        read.emplace_back(std::move(selectors), std::move(style));
        i = close + 1;
    }
    for (auto& [selectors, style] : read)
        for (const std::string& name : selectors)
            setStyle(name, style);
    return true;
}

void StyleSheet::setStyle(std::string_view name, Style style) {
    std::string key = lowerOf(trimmed(name));
    if (key.empty() || (styles_.size() >= kMaxStyles && !styles_.count(key)))
        return;
    if (style.size() > kMaxProperties)
        style.erase(std::next(style.begin(), kMaxProperties), style.end());
    styles_[key] = std::move(style);
}

void StyleSheet::removeStyle(std::string_view name) {
    styles_.erase(lowerOf(trimmed(name)));
}

const StyleSheet::Style* StyleSheet::style(std::string_view name) const {
    auto it = styles_.find(lowerOf(name));
    return it == styles_.end() ? nullptr : &it->second;
}

std::vector<std::string> StyleSheet::names() const {
    std::vector<std::string> out;
    for (const auto& [name, style] : styles_)
        out.push_back(name);
    return out;
}

TextFormat StyleSheet::formatOf(const Style& s) {
    TextFormat f;
    if (auto it = s.find("color"); it != s.end())
        if (auto c = parseColorValue(it->second))
            f.color = *c;
    if (auto it = s.find("fontFamily"); it != s.end()) {
        // The first family named, without quotes.
        std::string_view first = it->second;
        first = trimmed(first.substr(0, first.find(',')));
        if (first.size() >= 2 && (first.front() == '"' || first.front() == '\''))
            first = first.substr(1, first.size() - 2);
        if (!first.empty())
            f.font = std::string(first.substr(0, 256));
    }
    if (auto v = pixelsOf(s, "fontSize", kMinFontSize, kMaxFontSize))
        f.size = *v;
    if (auto w = wordOf(s, "fontStyle"))
        f.italic = *w == "italic" || *w == "oblique";
    if (auto w = wordOf(s, "fontWeight"))
        f.bold = *w == "bold" || *w == "bolder" || std::atoi(w->c_str()) >= 600;
    if (auto w = wordOf(s, "kerning"))
        f.kerning = *w == "true" || *w == "1";
    if (auto w = wordOf(s, "textDecoration"))
        f.underline = *w == "underline";
    if (auto w = wordOf(s, "textAlign")) {
        f.align = *w == "right"     ? TextAlign::Right
                  : *w == "center"  ? TextAlign::Center
                  : *w == "justify" ? TextAlign::Justify
                                    : TextAlign::Left;
    }
    if (auto v = pixelsOf(s, "leading", -360, 720))
        f.leading = *v;
    if (auto v = pixelsOf(s, "letterSpacing", -100, 1000))
        f.letterSpacing = *v;
    if (auto v = pixelsOf(s, "marginLeft", 0, 720))
        f.leftMargin = *v;
    if (auto v = pixelsOf(s, "marginRight", 0, 720))
        f.rightMargin = *v;
    if (auto v = pixelsOf(s, "textIndent", -720, 720))
        f.indent = *v;
    return f;
}

StyleSheet::Display StyleSheet::displayOf(const Style& s, bool blockTag) {
    auto w = wordOf(s, "display");
    if (w == "none")
        return Display::None;
    if (w == "block")
        return Display::Block;
    if (w == "inline")
        return Display::Inline;
    return blockTag ? Display::Block : Display::Inline;
}

} // namespace spoolmar
