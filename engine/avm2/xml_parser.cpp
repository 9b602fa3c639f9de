#include "engine/avm2/xml_parser.h"

#include <string_view>
#include <unordered_set>

namespace spoolmar::avm2 {
namespace {

bool isSpace(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(char16_t c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

void appendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

class Parser {
public:
    Parser(std::u16string_view text, const XmlParseOptions& options) : t_(text), o_(options) {}

    ParsedXml run() {
        if (t_.size() > kMaxXmlTextUnits) {
            fail(1090, "XML parser failure: the text is longer than " + std::to_string(kMaxXmlTextUnits) +
                           " characters.");
            return std::move(out_);
        }
        bindings_.push_back({u"xml", std::u16string(kXmlNamespaceUri)});
        bindings_.push_back({u"", o_.defaultUri});
        while (p_ < t_.size() && !failed()) {
            if (t_[p_] == '<')
                markup();
            else
                text();
        }
        if (!failed()) {
            flushText();
            if (!open_.empty()) {
                const ParsedNode& e = out_.nodes[size_t(open_.back())];
                std::u16string q = qualified(e.prefix, e.local);
                fail(1085, "The element type \"" + narrow(q) +
                               "\" must be terminated by the matching end-tag \"</" + narrow(q) + ">\".");
            }
        }
        if (failed())
            out_.nodes.clear();
        return std::move(out_);
    }

private:
    bool failed() const { return out_.error.id != 0; }
    void fail(int id, std::string message) {
        if (!failed())
            out_.error = {id, std::move(message)};
    }
    bool startsWith(std::u16string_view s) const { return t_.substr(p_, s.size()) == s; }
    static std::u16string qualified(const std::u16string& prefix, const std::u16string& local) {
        return prefix.empty() ? local : prefix + u":" + local;
    }

    bool countNode() {
        if (++nodeCount_ > kMaxXmlNodes) {
            fail(1090,
                 "XML parser failure: the text makes more than " + std::to_string(kMaxXmlNodes) + " nodes.");
            return false;
        }
        return true;
    }

    ParsedNode* addNode(ParsedNode::Kind kind) {
        if (!countNode())
            return nullptr;
        ParsedNode& n = out_.nodes.emplace_back();
        n.kind = kind;
        n.parent = open_.empty() ? -1 : open_.back();
        return &out_.nodes.back();
    }

    // An entity reference at p_ (on the '&'), decoded into `out`; unknown ones are kept as written.
    void entity(std::u16string& out) {
        size_t end = t_.find(';', p_);
        if (end == std::u16string_view::npos || end - p_ > 12) {
            out += t_[p_++];
            return;
        }
        std::u16string_view name = t_.substr(p_ + 1, end - p_ - 1);
        char16_t simple = name == u"lt"     ? '<'
                          : name == u"gt"   ? '>'
                          : name == u"amp"  ? '&'
                          : name == u"quot" ? '"'
                          : name == u"apos" ? '\''
                                            : 0;
        if (simple) {
            out += simple;
            p_ = end + 1;
            return;
        }
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            uint32_t cp = 0;
            bool valid = name.size() > (hex ? 2u : 1u);
            for (size_t i = hex ? 2 : 1; i < name.size() && valid; ++i) {
                char16_t c = name[i];
                int digit = c >= '0' && c <= '9'          ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
                valid = digit >= 0;
                cp = cp * (hex ? 16 : 10) + uint32_t(digit);
                valid = valid && cp <= 0x10FFFF;
            }
            if (valid && cp != 0) {
                appendCodePoint(out, cp);
                p_ = end + 1;
                return;
            }
        }
        out += t_[p_++];
    }

    void text() {
        while (p_ < t_.size() && t_[p_] != '<') {
            if (t_[p_] == '&')
                entity(pending_);
            else
                pending_ += t_[p_++];
        }
    }

    void flushText() {
        if (pending_.empty())
            return;
        std::u16string s = std::move(pending_);
        pending_.clear();
        if (o_.ignoreWhitespace) {
            size_t a = 0, b = s.size();
            while (a < b && isSpace(s[a]))
                ++a;
            while (b > a && isSpace(s[b - 1]))
                --b;
            if (a == b)
                return;
            s = s.substr(a, b - a);
        }
        if (ParsedNode* n = addNode(ParsedNode::Kind::Text))
            n->text = std::move(s);
    }

    // The body of a construct up to `close`, p_ moved past it; false (and the error) when it never ends.
    bool until(std::u16string_view close, std::u16string& body, int id, const char* message) {
        size_t end = t_.find(close, p_);
        if (end == std::u16string_view::npos) {
            fail(id, message);
            return false;
        }
        body.assign(t_.substr(p_, end - p_));
        p_ = end + close.size();
        return true;
    }

    bool name(std::u16string& prefix, std::u16string& local) {
        size_t start = p_;
        if (p_ >= t_.size() || !isNameStart(t_[p_]))
            return false;
        while (p_ < t_.size() && isNameChar(t_[p_]))
            ++p_;
        std::u16string_view all = t_.substr(start, p_ - start);
        size_t colon = all.find(':');
        if (colon == std::u16string_view::npos) {
            prefix.clear();
            local.assign(all);
            return true;
        }
        if (colon == 0 || colon + 1 == all.size() || all.find(':', colon + 1) != std::u16string_view::npos) {
            fail(1084, "Element or attribute (\"" + narrow(all) +
                           "\") does not match QName production: QName::=(NCName':')?NCName.");
            return false;
        }
        prefix.assign(all.substr(0, colon));
        local.assign(all.substr(colon + 1));
        return true;
    }

    void skipSpace() {
        while (p_ < t_.size() && isSpace(t_[p_]))
            ++p_;
    }

    void malformed() { fail(1090, "XML parser failure: element is malformed."); }

    const std::u16string* lookup(const std::u16string& prefix) const {
        for (size_t i = bindings_.size(); i-- > 0;)
            if (bindings_[i].prefix == prefix)
                return &bindings_[i].uri;
        return nullptr;
    }

    void markup() {
        if (startsWith(u"<!--")) {
            flushText();
            p_ += 4;
            std::u16string body;
            if (!until(u"-->", body, 1094, "XML parser failure: Unterminated comment."))
                return;
            if (!o_.ignoreComments)
                if (ParsedNode* n = addNode(ParsedNode::Kind::Comment))
                    n->text = std::move(body);
            return;
        }
        if (startsWith(u"<![CDATA[")) {
            flushText();
            p_ += 9;
            std::u16string body;
            if (!until(u"]]>", body, 1091, "XML parser failure: Unterminated CDATA section."))
                return;
            if (ParsedNode* n = addNode(ParsedNode::Kind::Text))
                n->text = std::move(body);
            return;
        }
        if (startsWith(u"<!DOCTYPE")) {
            int brackets = 0;
            for (p_ += 9; p_ < t_.size(); ++p_) {
                char16_t c = t_[p_];
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                    break;
            }
            if (p_ >= t_.size())
                fail(1093, "XML parser failure: Unterminated DOCTYPE declaration.");
            ++p_;
            return;
        }
        if (startsWith(u"<?")) {
            flushText();
            p_ += 2;
            std::u16string prefix, local;
            if (!name(prefix, local)) {
                malformed();
                return;
            }
            std::u16string target = qualified(prefix, local);
            bool declaration = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                               (target[2] | 0x20) == 'l';
            std::u16string body;
            if (!until(u"?>", body, declaration ? 1092 : 1097,
                       declaration ? "XML parser failure: Unterminated XML declaration."
                                   : "XML parser failure: Unterminated processing instruction."))
                return;
            size_t a = 0;
            while (a < body.size() && isSpace(body[a]))
                ++a;
            if (!declaration && !o_.ignoreInstructions)
                if (ParsedNode* n = addNode(ParsedNode::Kind::Instruction)) {
                    n->local = std::move(target);
                    n->text = body.substr(a);
                }
            return;
        }
        if (startsWith(u"</")) {
            flushText();
            p_ += 2;
            std::u16string prefix, local;
            if (!name(prefix, local)) {
                malformed();
                return;
            }
            skipSpace();
            if (p_ >= t_.size() || t_[p_] != '>') {
                malformed();
                return;
            }
            ++p_;
            if (open_.empty()) {
                fail(1088, "The markup in the document following the root element must be well-formed.");
                return;
            }
            const ParsedNode& e = out_.nodes[size_t(open_.back())];
            if (e.prefix != prefix || e.local != local) {
                std::u16string q = qualified(e.prefix, e.local);
                fail(1085, "The element type \"" + narrow(q) +
                               "\" must be terminated by the matching end-tag \"</" + narrow(q) + ">\".");
                return;
            }
            open_.pop_back();
            bindings_.resize(marks_.back());
            marks_.pop_back();
            return;
        }
        element();
    }

    void element() {
        flushText();
        ++p_;
        ParsedNode e;
        e.kind = ParsedNode::Kind::Element;
        if (!name(e.prefix, e.local)) {
            malformed();
            return;
        }
        bool empty = false;
        for (;;) {
            size_t before = p_;
            skipSpace();
            if (p_ >= t_.size()) {
                fail(1096, "XML parser failure: Unterminated element.");
                return;
            }
            if (t_[p_] == '>') {
                ++p_;
                break;
            }
            if (t_[p_] == '/') {
                if (p_ + 1 >= t_.size() || t_[p_ + 1] != '>') {
                    malformed();
                    return;
                }
                p_ += 2;
                empty = true;
                break;
            }
            ParsedAttr a;
            if (p_ == before || !name(a.prefix, a.local)) {
                malformed();
                return;
            }
            skipSpace();
            if (p_ >= t_.size() || t_[p_] != '=') {
                malformed();
                return;
            }
            ++p_;
            skipSpace();
            if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) {
                malformed();
                return;
            }
            char16_t quote = t_[p_++];
            for (;;) {
                if (p_ >= t_.size()) {
                    fail(1095, "XML parser failure: Unterminated attribute.");
                    return;
                }
                char16_t c = t_[p_];
                if (c == quote)
                    break;
                if (c == '<') {
                    malformed();
                    return;
                }
                if (c == '&') {
                    entity(a.value);
                    continue;
                }
                a.value += isSpace(c) ? u' ' : c;
                ++p_;
            }
            ++p_;
            if (a.prefix.empty() && a.local == u"xmlns")
                e.nsDecls.push_back({u"", std::move(a.value)});
            else if (a.prefix == u"xmlns")
                e.nsDecls.push_back({std::move(a.local), std::move(a.value)});
            else
                e.attrs.push_back(std::move(a));
        }
        if (open_.size() >= kMaxXmlDepth) {
            fail(1090, "XML parser failure: elements nest more than " + std::to_string(kMaxXmlDepth) +
                           " levels deep.");
            return;
        }
        marks_.push_back(bindings_.size());
        for (const ParsedNsDecl& d : e.nsDecls)
            bindings_.push_back(d);
        if (bindings_.size() > kMaxXmlNamespaces + 2) {
            fail(1090, "XML parser failure: more than " + std::to_string(kMaxXmlNamespaces) +
                           " namespaces are declared in scope.");
            return;
        }
        const std::u16string* uri = lookup(e.prefix);
        if (!uri) {
            fail(1083, "The prefix \"" + narrow(e.prefix) + "\" for element \"" + narrow(e.local) +
                           "\" is not bound.");
            return;
        }
        e.uri = *uri;
        std::unordered_set<std::u16string> seen; // namespace and local name of each attribute
        for (size_t i = 0; i < e.attrs.size(); ++i) {
            ParsedAttr& a = e.attrs[i];
            if (!a.prefix.empty()) {
                const std::u16string* u = lookup(a.prefix);
                if (!u) {
                    fail(1083, "The prefix \"" + narrow(a.prefix) + "\" for element \"" + narrow(a.local) +
                                   "\" is not bound.");
                    return;
                }
                a.uri = *u;
            }
            if (!seen.insert(a.uri + u'\n' + a.local).second) {
                fail(1104, "Attribute \"" + narrow(qualified(a.prefix, a.local)) +
                               "\" was already specified for element \"" +
                               narrow(qualified(e.prefix, e.local)) + "\".");
                return;
            }
            if (!countNode())
                return;
        }
        ParsedNode* n = addNode(ParsedNode::Kind::Element);
        if (!n)
            return;
        int32_t parent = n->parent;
        *n = std::move(e);
        n->parent = parent;
        if (empty) {
            bindings_.resize(marks_.back());
            marks_.pop_back();
        } else {
            open_.push_back(int32_t(out_.nodes.size() - 1));
        }
    }

    std::u16string_view t_;
    const XmlParseOptions& o_;
    size_t p_ = 0;
    size_t nodeCount_ = 0;
    ParsedXml out_;
    std::vector<int32_t> open_;          // the elements not yet closed, outermost first
    std::vector<ParsedNsDecl> bindings_; // prefixes in scope, innermost last
    std::vector<size_t> marks_;          // bindings_'s size before each open element's own
    std::u16string pending_;             // text read since the last node
};

} // namespace

ParsedXml ParseXml(std::u16string_view text, const XmlParseOptions& options) {
    return Parser(text, options).run();
}

} // namespace spoolmar::avm2
