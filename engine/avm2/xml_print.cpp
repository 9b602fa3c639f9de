#include "engine/avm2/xml_print.h"

#include "engine/avm2/xml_parser.h"

namespace spoolmar::avm2 {

std::u16string escapeXmlText(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        switch (c) {
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '&':
            out += u"&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::u16string escapeXmlAttribute(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        switch (c) {
        case '<':
            out += u"&lt;";
            break;
        case '&':
            out += u"&amp;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\n':
            out += u"&#xA;";
            break;
        case '\r':
            out += u"&#xD;";
            break;
        case '\t':
            out += u"&#x9;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

bool isWhite(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::u16string_view trimmed(std::u16string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && isWhite(s[a]))
        ++a;
    while (b > a && isWhite(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

struct Binding {
    std::u16string prefix, uri;
};

class Printer {
public:
    explicit Printer(Machine& m)
        : m_(m), pretty_(m.xmlSettings_.prettyPrinting), step_(m.xmlSettings_.prettyIndent) {
        scope_.push_back({u"", u""});
        scope_.push_back({u"xml", std::u16string(u"http://www.w3.org/XML/1998/namespace")});
    }

    void node(XmlObject* x, int indent, size_t depth) {
        checkXmlDepth(m_, depth);
        if (out_.size() > kMaxStringBytes / 2)
            m_.stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
        if (pretty_)
            out_.append(size_t(std::max(indent, 0)), u' ');
        auto text = [](const String* s) { return s ? std::u16string_view(s->text_) : std::u16string_view(); };
        switch (x->xkind_) {
        case XmlKind::Text:
            out_ += escapeXmlText(pretty_ ? trimmed(text(x->value_)) : text(x->value_));
            return;
        case XmlKind::Attribute:
            out_ += escapeXmlAttribute(text(x->value_));
            return;
        case XmlKind::Comment:
            out_ += u"<!--";
            out_ += text(x->value_);
            out_ += u"-->";
            return;
        case XmlKind::Instruction:
            out_ += u"<?";
            out_ += text(x->local_);
            if (!text(x->value_).empty()) {
                out_ += u' ';
                out_ += text(x->value_);
            }
            out_ += u"?>";
            return;
        case XmlKind::Element:
            break;
        }
        size_t mark = scope_.size();
        std::vector<Binding> declared;
        auto declare = [&](std::u16string prefix, std::u16string uri) {
            scope_.push_back({prefix, uri});
            declared.push_back({std::move(prefix), std::move(uri)});
        };
        for (const XmlNs& d : x->namespaces_) {
            std::u16string p(text(d.prefix_)), u(text(d.uri_));
            const std::u16string* bound = lookup(p);
            if (!bound || *bound != u)
                declare(p, u);
        }
        // Every name is looked up through the namespaces in scope: a bounded number of them keeps
        // printing linear in the tree.
        if (scope_.size() > 4 * kMaxXmlNamespaces)
            m_.throwError(m_.builtins().rangeError, "XML declares more than " +
                                                        std::to_string(4 * kMaxXmlNamespaces) +
                                                        " namespaces in scope.");
        std::u16string name = qualified(x, false, mark, declare);
        std::vector<std::u16string> attrNames;
        for (XmlObject* a : x->attributes_)
            attrNames.push_back(qualified(a, true, mark, declare));
        out_ += u'<';
        out_ += name;
        for (const Binding& d : declared) {
            out_ += d.prefix.empty() ? u" xmlns=\"" : u" xmlns:" + d.prefix + u"=\"";
            out_ += escapeXmlAttribute(d.uri);
            out_ += u'"';
        }
        for (size_t i = 0; i < x->attributes_.size(); ++i) {
            out_ += u' ';
            out_ += attrNames[i];
            out_ += u"=\"";
            out_ += escapeXmlAttribute(text(x->attributes_[i]->value_));
            out_ += u'"';
        }
        if (x->children_.empty()) {
            out_ += u"/>";
            scope_.resize(mark);
            return;
        }
        out_ += u'>';
        bool indentChildren =
            pretty_ && (x->children_.size() > 1 || x->children_[0]->xkind_ != XmlKind::Text);
        for (XmlObject* c : x->children_) {
            if (indentChildren)
                out_ += u'\n';
            node(c, indentChildren ? indent + step_ : 0, depth + 1);
        }
        if (indentChildren) {
            out_ += u'\n';
            out_.append(size_t(std::max(indent, 0)), u' ');
        }
        out_ += u"</";
        out_ += name;
        out_ += u'>';
        scope_.resize(mark);
    }

    std::u16string take() { return std::move(out_); }

private:
    const std::u16string* lookup(const std::u16string& prefix) const {
        for (size_t i = scope_.size(); i-- > 0;)
            if (scope_[i].prefix == prefix)
                return &scope_[i].uri;
        return nullptr;
    }

    // The name as printed, declaring its namespace when nothing in scope binds it. `mark` is where
    // the element's own declarations start in scope_: a prefix declared there cannot be declared again.
    template <class Declare>
    std::u16string qualified(XmlObject* x, bool attribute, size_t mark, Declare&& declare) {
        std::u16string local = x->local_ ? x->local_->text_ : std::u16string();
        std::u16string uri = x->uri_ ? x->uri_->text_ : std::u16string();
        auto join = [&](const std::u16string& prefix) {
            return prefix.empty() ? local : prefix + u":" + local;
        };
        if (attribute && uri.empty())
            return local;
        bool known = x->prefix_ && !(attribute && x->prefix_->text_.empty());
        if (known) {
            const std::u16string* b = lookup(x->prefix_->text_);
            if (b && *b == uri)
                return join(x->prefix_->text_);
        }
        for (size_t i = scope_.size(); i-- > 0;) {
            const Binding& b = scope_[i];
            if (b.uri == uri && !(attribute && b.prefix.empty()) && lookup(b.prefix) == &b.uri)
                return join(b.prefix);
        }
        auto ownHere = [&](const std::u16string& prefix) {
            for (size_t i = mark; i < scope_.size(); ++i)
                if (scope_[i].prefix == prefix)
                    return true;
            return false;
        };
        std::u16string prefix = known ? x->prefix_->text_ : std::u16string();
        if ((attribute && prefix.empty()) || ownHere(prefix)) {
            std::u16string base = prefix.empty() ? std::u16string(u"ns") : prefix;
            for (int k = 0; k < 100000; ++k) {
                prefix = base + utf16Number(k);
                if (!lookup(prefix))
                    break;
            }
        }
        declare(prefix, uri);
        return join(prefix);
    }

    static std::u16string utf16Number(int k) {
        std::u16string s;
        do {
            s.insert(s.begin(), char16_t('0' + k % 10));
            k /= 10;
        } while (k);
        return s;
    }

    Machine& m_;
    bool pretty_;
    int step_;
    std::vector<Binding> scope_;
    std::u16string out_;
};

} // namespace

std::u16string xmlMarkup(Machine& m, XmlObject* node) {
    Printer p(m);
    p.node(node, 0, 0);
    return p.take();
}

std::u16string xmlListMarkup(Machine& m, XmlListObject* list) {
    std::u16string out;
    for (size_t i = 0; i < list->items_.size(); ++i) {
        if (i && m.xmlSettings_.prettyPrinting)
            out += u'\n';
        out += xmlMarkup(m, list->items_[i]);
        if (out.size() > kMaxStringBytes / 2)
            m.stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
    }
    return out;
}

} // namespace spoolmar::avm2
