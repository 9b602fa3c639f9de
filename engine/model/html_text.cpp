// StyledText from and to the HTML text fields take.
#include "styled_text.h"

#include "engine/model/markup_escape.h"
#include "engine/model/style_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace spoolmar {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "&amp;" and the others, "&#65;" and "&#x41;"; `i` is at the '&'. False when none starts there.
bool readEntity(std::string_view s, size_t& i, char32_t& out) {
    static const std::pair<const char*, char32_t> named[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", 0xA0}};
    for (auto [name, value] : named) {
        size_t n = std::strlen(name);
        if (s.substr(i, n) == name) {
            out = value;
            i += n;
            return true;
        }
    }
    if (s.substr(i, 2) != "&#")
        return false;
    size_t j = i + 2;
    bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex)
        ++j;
    uint32_t v = 0;
    size_t digits = 0;
    for (; j < s.size() && digits < 8; ++j, ++digits) {
        char c = s[j];
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0)
            break;
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (digits == 0 || j >= s.size() || s[j] != ';' || v > 0x10FFFF)
        return false;
    out = v;
    i = j + 1;
    return true;
}

struct Tag {
    std::string name; // lower case, without '/'
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // names lower case
};

Tag parseTag(std::string_view body) {
    Tag t;
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
            ++i;
    };
    skipSpace();
    if (i < body.size() && body[i] == '/') {
        t.closing = true;
        ++i;
    }
    size_t start = i;
    while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/')
        ++i;
    t.name = lower(body.substr(start, i - start));
    while (i < body.size() && t.attributes.size() < 16) {
        skipSpace();
        start = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])))
            ++i;
        std::string name = lower(body.substr(start, i - start));
        skipSpace();
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            skipSpace();
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i++];
                start = i;
                while (i < body.size() && body[i] != q)
                    ++i;
                value = std::string(body.substr(start, i - start));
                ++i;
            } else {
                start = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])))
                    ++i;
                value = std::string(body.substr(start, i - start));
            }
        }
        if (name.empty())
            ++i;
        else
            t.attributes.emplace_back(std::move(name), std::move(value));
    }
    return t;
}

// A text field's HTML escapes & < > " but leaves the apostrophe.
void escapeInto(std::string& out, std::u32string_view text) {
    appendEscapedMarkup(out, encodeUtf8(text), Apostrophe::Kept);
}

} // namespace

namespace {

// A number an attribute gives (leading digits; "12px" is 12), or nothing.
std::optional<double> numberOf(const std::string& value) {
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Tab stops as "40,80,120": at most kMaxTabStops, each held to the range a format takes.
std::vector<double> tabStopsOf(std::string_view list) {
    std::vector<double> stops;
    size_t i = 0;
    while (i <= list.size() && stops.size() < kMaxTabStops) {
        size_t comma = std::min(list.find(',', i), list.size());
        if (auto v = numberOf(std::string(list.substr(i, comma - i))))
            stops.push_back(std::clamp(*v, 0.0, 7200.0));
        i = comma + 1;
    }
    return stops;
}

bool isBlock(std::string_view tag) {
    return tag == "p" || tag == "li";
}

// What one tag's attributes change in the format of what it holds.
void applyAttributes(const Tag& tag, TextFormat& f) {
    for (auto& [name, value] : tag.attributes) {
        if (tag.name == "font") {
            if (name == "color") {
                if (auto col = parseColorValue(value))
                    f.color = *col;
            } else if (name == "size") {
                if (auto v = numberOf(value)) {
                    bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
                    f.size = clampFontSize(relative ? f.size.value_or(12) + *v : *v);
                }
            } else if (name == "face") {
                f.font = value;
            } else if (name == "letterspacing") {
                if (auto v = numberOf(value))
                    f.letterSpacing = std::clamp(*v, -100.0, 1000.0);
            } else if (name == "kerning") {
                f.kerning = value != "0" && lower(value) != "false";
            }
        } else if (tag.name == "p" && name == "align") {
            std::string a = lower(value);
            f.align = a == "right"     ? TextAlign::Right
                      : a == "center"  ? TextAlign::Center
                      : a == "justify" ? TextAlign::Justify
                                       : TextAlign::Left;
        } else if (tag.name == "a" && name == "href") {
            f.url = value;
        } else if (tag.name == "a" && name == "target") {
            f.target = value;
        } else if (tag.name == "textformat") {
            auto v = numberOf(value);
            if (name == "tabstops")
                f.tabStops = tabStopsOf(value);
            else if (!v)
                continue;
            else if (name == "leftmargin")
                f.leftMargin = std::clamp(*v, 0.0, 720.0);
            else if (name == "rightmargin")
                f.rightMargin = std::clamp(*v, 0.0, 720.0);
            else if (name == "indent")
                f.indent = std::clamp(*v, -720.0, 720.0);
            else if (name == "blockindent")
                f.blockIndent = std::clamp(*v, 0.0, 720.0);
            else if (name == "leading")
                f.leading = std::clamp(*v, -360.0, 720.0);
        }
    }
}

std::string attributeOf(const Tag& tag, std::string_view name) {
    for (auto& [n, v] : tag.attributes)
        if (n == name)
            return v;
    return {};
}

TextImage imageOf(const Tag& tag) {
    TextImage image;
    image.src = attributeOf(tag, "src").substr(0, 1024);
    image.id = attributeOf(tag, "id").substr(0, 256);
    auto size = [&](const char* name, double& to, double most) {
        if (auto v = numberOf(attributeOf(tag, name)))
            to = std::clamp(*v, 0.0, most);
    };
    size("width", image.width, 2880);
    size("height", image.height, 2880);
    size("hspace", image.hspace, 720);
    size("vspace", image.vspace, 720);
    const std::string align = lower(attributeOf(tag, "align"));
    image.floats = align == "left" || align == "right";
    image.alignRight = align == "right";
    return image;
}

} // namespace

void StyledText::setHtml(std::string_view html, const TextFormat& base, const StyleSheet* sheet) {
    runs_.clear();
    images_.clear();
    html = html.substr(0, kMaxChars * 8);
    struct Open {
        std::string tag;
        TextFormat format;
        bool hidden = false; // display: none
        bool block = false;  // ends its paragraph when it closes
    };
    std::vector<Open> stack{{"", base}};
    constexpr size_t kMaxNesting = 64;
    std::u32string pending;
    auto flush = [&] {
        if (!stack.back().hidden)
            append(std::move(pending), stack.back().format);
        pending.clear();
    };
    auto lastChar = [&]() -> char32_t {
        if (!pending.empty())
            return pending.back();
        return runs_.empty() ? U'\r' : runs_.back().text.back();
    };
    for (size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                break;
            Tag tag = parseTag(html.substr(i + 1, end - i - 1));
            i = end + 1;
            if (tag.name == "br") {
                pending += U'\r';
                continue;
            }
            if (tag.name == "img") {
                if (!tag.closing && !stack.back().hidden && images_.size() < kMaxImages) {
                    images_.push_back(imageOf(tag));
                    pending += kImageChar;
                }
                continue;
            }
            const StyleSheet::Style* tagStyle = sheet ? sheet->style(tag.name) : nullptr;
            bool styling = tag.name == "b" || tag.name == "i" || tag.name == "u" || tag.name == "font" ||
                           tag.name == "p" || tag.name == "a" || tag.name == "li" || tag.name == "span" ||
                           tag.name == "textformat" || tagStyle;
            if (!styling)
                continue;
            flush();
            if (tag.closing) {
                for (size_t k = stack.size(); k-- > 1;)
                    if (stack[k].tag == tag.name) {
                        bool block = stack[k].block && !stack[k].hidden;
                        stack.resize(k);
                        if (block)
                            pending += U'\r';
                        break;
                    }
                continue;
            }
            Open open{tag.name, stack.back().format, stack.back().hidden, isBlock(tag.name)};
            TextFormat& f = open.format;
            if (tag.name == "b")
                f.bold = true;
            else if (tag.name == "i")
                f.italic = true;
            else if (tag.name == "u")
                f.underline = true;
            else if (tag.name == "li")
                f.bullet = true;
            applyAttributes(tag, f);
            // The sheet's style of the tag, then of its class (a link takes a:link as well).
            std::vector<const StyleSheet::Style*> styles{tagStyle};
            if (sheet && tag.name == "a")
                styles.push_back(sheet->style("a:link"));
            if (std::string cls = attributeOf(tag, "class"); sheet && !cls.empty())
                styles.push_back(sheet->style("." + lower(cls)));
            for (const StyleSheet::Style* style : styles) {
                if (!style)
                    continue;
                f.apply(StyleSheet::formatOf(*style));
                StyleSheet::Display d = StyleSheet::displayOf(*style, open.block);
                open.block = d == StyleSheet::Display::Block;
                open.hidden = open.hidden || d == StyleSheet::Display::None;
            }
            // A paragraph opened after text starts a line of its own.
            if (open.block && !open.hidden && lastChar() != U'\r')
                pending += U'\r';
            flush();
            if (stack.size() < kMaxNesting)
                stack.push_back(std::move(open));
            continue;
        }
        char32_t cp = 0;
        if (c == '&' && readEntity(html, i, cp)) {
            pending += cp;
            continue;
        }
        size_t next = html.find_first_of("<&", i + 1);
        if (next == std::string_view::npos)
            next = html.size();
        for (char32_t d : decodeUtf8(html.substr(i, next - i)))
            pending += d == '\n' ? U'\r' : d == kImageChar ? U' ' : d;
        i = next;
    }
    flush();
    // Paragraph ends close the text: the last one has no empty line after it.
    while (!runs_.empty()) {
        std::u32string& t = runs_.back().text;
        while (!t.empty() && t.back() == '\r')
            t.pop_back();
        if (!t.empty())
            break;
        runs_.pop_back();
    }
    merge();
    // Images whose place was cut (past the most characters) go too.
    size_t placed = 0;
    for (const TextRun& r : runs_)
        placed += static_cast<size_t>(std::count(r.text.begin(), r.text.end(), kImageChar));
    images_.resize(std::min(placed, images_.size()));
}

std::string StyledText::html() const {
    std::string out;
    bool paragraphOpen = false, bulleted = false, formatted = false;
    char buf[64];
    auto number = [&](const char* name, double v) {
        std::snprintf(buf, sizeof buf, " %s=\"%g\"", name, v);
        out += buf;
    };
    auto openFont = [&](const TextFormat& f) {
        out += "<FONT FACE=\"";
        escapeInto(out, decodeUtf8(f.font.value_or("")));
        out += "\"";
        number("SIZE", f.size.value_or(12));
        std::snprintf(buf, sizeof buf, " COLOR=\"#%06X\"", f.color.value_or(0) & 0xFFFFFF);
        out += buf;
        number("LETTERSPACING", f.letterSpacing.value_or(0));
        out += f.kerning.value_or(false) ? " KERNING=\"1\">" : " KERNING=\"0\">";
        if (f.bold.value_or(false))
            out += "<B>";
        if (f.italic.value_or(false))
            out += "<I>";
        if (f.underline.value_or(false))
            out += "<U>";
    };
    auto closeFont = [&](const TextFormat& f) {
        if (f.underline.value_or(false))
            out += "</U>";
        if (f.italic.value_or(false))
            out += "</I>";
        if (f.bold.value_or(false))
            out += "</B>";
        out += "</FONT>";
    };
    auto openParagraph = [&](const TextFormat& f) {
        const auto& stops = f.tabStops.value_or(std::vector<double>());
        formatted = f.leftMargin.value_or(0) || f.rightMargin.value_or(0) || f.indent.value_or(0) ||
                    f.blockIndent.value_or(0) || f.leading.value_or(0) || !stops.empty();
        if (formatted) {
            out += "<TEXTFORMAT";
            number("LEFTMARGIN", f.leftMargin.value_or(0));
            number("RIGHTMARGIN", f.rightMargin.value_or(0));
            number("INDENT", f.indent.value_or(0));
            number("BLOCKINDENT", f.blockIndent.value_or(0));
            number("LEADING", f.leading.value_or(0));
            if (!stops.empty()) {
                out += " TABSTOPS=\"";
                for (size_t k = 0; k < stops.size(); ++k) {
                    std::snprintf(buf, sizeof buf, k ? ",%g" : "%g", stops[k]);
                    out += buf;
                }
                out += "\"";
            }
            out += ">";
        }
        bulleted = f.bullet.value_or(false);
        if (bulleted) {
            out += "<LI>";
            return;
        }
        out += "<P ALIGN=\"";
        for (const char* c = alignName(f.align.value_or(TextAlign::Left)); *c; ++c)
            out += static_cast<char>(*c - 'a' + 'A'); // the names are lower-case letters
        out += "\">";
    };
    auto closeParagraph = [&] {
        out += bulleted ? "</LI>" : "</P>";
        if (formatted)
            out += "</TEXTFORMAT>";
        paragraphOpen = false;
    };
    size_t image = 0;
    auto text = [&](std::u32string_view t) {
        for (size_t k = 0; k <= t.size();) {
            size_t at = std::min(t.find(kImageChar, k), t.size());
            escapeInto(out, t.substr(k, at - k));
            if (at == t.size())
                break;
            if (image < images_.size()) {
                const TextImage& img = images_[image++];
                out += "<IMG SRC=\"";
                escapeInto(out, decodeUtf8(img.src));
                out += "\"";
                number("WIDTH", img.width);
                number("HEIGHT", img.height);
                number("HSPACE", img.hspace);
                number("VSPACE", img.vspace);
                if (img.floats)
                    out += img.alignRight ? " ALIGN=\"right\"" : " ALIGN=\"left\"";
                if (!img.id.empty()) {
                    out += " ID=\"";
                    escapeInto(out, decodeUtf8(img.id));
                    out += "\"";
                }
                out += ">";
            }
            k = at + 1;
        }
    };
    for (const TextRun& r : runs_) {
        size_t start = 0;
        while (start <= r.text.size()) {
            size_t end = r.text.find(U'\r', start);
            size_t stop = end == std::u32string::npos ? r.text.size() : end;
            if (!paragraphOpen && (stop > start || end != std::u32string::npos)) {
                openParagraph(r.format);
                paragraphOpen = true;
            }
            if (stop > start) {
                openFont(r.format);
                text(std::u32string_view(r.text).substr(start, stop - start));
                closeFont(r.format);
            }
            if (end == std::u32string::npos)
                break;
            closeParagraph();
            start = end + 1;
        }
    }
    if (paragraphOpen)
        closeParagraph();
    return out;
}

} // namespace spoolmar
