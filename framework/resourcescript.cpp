#include "resourcescript.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// Names the resource compiler knows from the platform's headers, with their values.
struct Symbol {
    std::string_view name;
    long value;
};
constexpr std::array kPlatformSymbols{
    // Window styles
    Symbol{"WS_OVERLAPPED", 0x00000000L},
    Symbol{"WS_POPUP", 0x80000000L},
    Symbol{"WS_CHILD", 0x40000000L},
    Symbol{"WS_MINIMIZE", 0x20000000L},
    Symbol{"WS_VISIBLE", 0x10000000L},
    Symbol{"WS_DISABLED", 0x08000000L},
    Symbol{"WS_CLIPSIBLINGS", 0x04000000L},
    Symbol{"WS_CLIPCHILDREN", 0x02000000L},
    Symbol{"WS_MAXIMIZE", 0x01000000L},
    Symbol{"WS_CAPTION", 0x00C00000L},
    Symbol{"WS_BORDER", 0x00800000L},
    Symbol{"WS_DLGFRAME", 0x00400000L},
    Symbol{"WS_VSCROLL", 0x00200000L},
    Symbol{"WS_HSCROLL", 0x00100000L},
    Symbol{"WS_SYSMENU", 0x00080000L},
    Symbol{"WS_THICKFRAME", 0x00040000L},
    Symbol{"WS_GROUP", 0x00020000L},
    Symbol{"WS_TABSTOP", 0x00010000L},
    Symbol{"WS_MINIMIZEBOX", 0x00020000L},
    Symbol{"WS_MAXIMIZEBOX", 0x00010000L},
    Symbol{"WS_EX_TRANSPARENT", 0x00000020L},
    // Dialog styles
    Symbol{"DS_ABSALIGN", 0x01},
    Symbol{"DS_SYSMODAL", 0x02},
    Symbol{"DS_3DLOOK", 0x04},
    Symbol{"DS_FIXEDSYS", 0x08},
    Symbol{"DS_LOCALEDIT", 0x20},
    Symbol{"DS_SETFONT", 0x40},
    Symbol{"DS_MODALFRAME", 0x80},
    Symbol{"DS_CENTER", 0x0800},
    // Static styles
    Symbol{"SS_LEFT", 0x00},
    Symbol{"SS_CENTER", 0x01},
    Symbol{"SS_RIGHT", 0x02},
    Symbol{"SS_ICON", 0x03},
    Symbol{"SS_BLACKRECT", 0x04},
    Symbol{"SS_GRAYRECT", 0x05},
    Symbol{"SS_WHITERECT", 0x06},
    Symbol{"SS_BLACKFRAME", 0x07},
    Symbol{"SS_GRAYFRAME", 0x08},
    Symbol{"SS_WHITEFRAME", 0x09},
    Symbol{"SS_SIMPLE", 0x0B},
    Symbol{"SS_LEFTNOWORDWRAP", 0x0C},
    Symbol{"SS_ETCHEDFRAME", 0x12},
    Symbol{"SS_NOPREFIX", 0x80},
    Symbol{"SS_NOTIFY", 0x100},
    Symbol{"SS_CENTERIMAGE", 0x200},
    Symbol{"SS_SUNKEN", 0x1000},
    // Button and edit styles
    Symbol{"BS_PUSHBUTTON", 0x00},
    Symbol{"BS_DEFPUSHBUTTON", 0x01},
    Symbol{"BS_CHECKBOX", 0x02},
    Symbol{"BS_AUTOCHECKBOX", 0x03},
    Symbol{"BS_RADIOBUTTON", 0x04},
    Symbol{"BS_GROUPBOX", 0x07},
    Symbol{"BS_AUTORADIOBUTTON", 0x09},
    Symbol{"ES_LEFT", 0x00},
    Symbol{"ES_CENTER", 0x01},
    Symbol{"ES_RIGHT", 0x02},
    Symbol{"ES_MULTILINE", 0x04},
    Symbol{"ES_AUTOHSCROLL", 0x80},
    Symbol{"ES_READONLY", 0x800},
    // Virtual keys
    Symbol{"VK_BACK", 0x08},
    Symbol{"VK_TAB", 0x09},
    Symbol{"VK_RETURN", 0x0D},
    Symbol{"VK_ESCAPE", 0x1B},
    Symbol{"VK_SPACE", 0x20},
    Symbol{"VK_PRIOR", 0x21},
    Symbol{"VK_NEXT", 0x22},
    Symbol{"VK_END", 0x23},
    Symbol{"VK_HOME", 0x24},
    Symbol{"VK_LEFT", 0x25},
    Symbol{"VK_UP", 0x26},
    Symbol{"VK_RIGHT", 0x27},
    Symbol{"VK_DOWN", 0x28},
    Symbol{"VK_INSERT", 0x2D},
    Symbol{"VK_DELETE", 0x2E},
    Symbol{"VK_F1", 0x70},
    Symbol{"VK_F2", 0x71},
    Symbol{"VK_F3", 0x72},
    Symbol{"VK_F4", 0x73},
    Symbol{"VK_F5", 0x74},
    Symbol{"VK_F6", 0x75},
    Symbol{"VK_F7", 0x76},
    Symbol{"VK_F8", 0x77},
    Symbol{"VK_F9", 0x78},
    Symbol{"VK_F10", 0x79},
    Symbol{"VK_F11", 0x7A},
    Symbol{"VK_F12", 0x7B},
    // Languages
    Symbol{"LANG_NEUTRAL", 0x00},
    Symbol{"LANG_CZECH", 0x05},
    Symbol{"LANG_ENGLISH", 0x09},
    Symbol{"SUBLANG_NEUTRAL", 0x00},
    Symbol{"SUBLANG_DEFAULT", 0x01},
    Symbol{"SUBLANG_ENGLISH_US", 0x01},
    // Version resource
    Symbol{"VS_VERSION_INFO", 1},
    Symbol{"VS_FFI_FILEFLAGSMASK", 0x3F},
    Symbol{"VS_FF_DEBUG", 0x01},
    Symbol{"VS_FF_PRERELEASE", 0x02},
    Symbol{"VOS_UNKNOWN", 0x0},
    Symbol{"VOS__WINDOWS32", 0x4},
    Symbol{"VOS_NT_WINDOWS32", 0x40004},
    Symbol{"VFT_UNKNOWN", 0x0},
    Symbol{"VFT_APP", 0x1},
    Symbol{"VFT_DLL", 0x2},
    Symbol{"VFT2_UNKNOWN", 0x0},
};

constexpr uint32_t kWsChild = 0x40000000u, kWsVisible = 0x10000000u, kWsGroup = 0x00020000u,
                   kWsTabStop = 0x00010000u, kWsPopup = 0x80000000u, kWsBorder = 0x00800000u,
                   kWsSysMenu = 0x00080000u, kWsCaption = 0x00C00000u, kDsSetFont = 0x40u;

// Memory and load options that may follow a resource's type; they mean nothing here.
bool isLoadOption(const std::string& word) {
    for (std::string_view o : {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                               "SHARED", "NONSHARED"}) {
        if (word == o)
            return true;
    }
    return false;
}

struct Token {
    enum Kind { End, Ident, Number, String, Punct, Directive } kind = End;
    std::string text; // identifier, decoded string, punctuation character, directive line
    long value = 0;   // number
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(const std::string& text) : m_text(text) {}

    // The next token; `error` is set (and End returned) on a malformed one.
    Token next(std::string* error) {
        skipSpaceAndComments();
        Token t;
        t.line = m_line;
        if (m_pos >= m_text.size())
            return t;
        char c = m_text[m_pos];
        if (c == '#' && m_atLineStart) {
            t.kind = Token::Directive;
            size_t end = m_pos + 1;
            while (end < m_text.size() && m_text[end] != '\n') {
                if (m_text[end] == '\\' && end + 1 < m_text.size() && m_text[end + 1] == '\n')
                    ++m_line, ++end;
                ++end;
            }
            t.text = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end;
            return t;
        }
        m_atLineStart = false;
        if ((c == 'L' || c == 'l') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"')
            c = m_text[++m_pos];
        if (c == '"')
            return readString(t, error);
        if (std::isdigit(static_cast<unsigned char>(c))) {
            t.kind = Token::Number;
            const char* begin = m_text.c_str() + m_pos;
            char* end = nullptr;
            // Hexadecimal after 0x, decimal otherwise (a leading 0 does not mean octal here).
            const bool hex = c == '0' && m_pos + 1 < m_text.size() &&
                             (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X');
            t.value = static_cast<long>(std::strtoul(begin, &end, hex ? 16 : 10));
            m_pos += static_cast<size_t>(end - begin);
            while (m_pos < m_text.size() && (m_text[m_pos] == 'L' || m_text[m_pos] == 'l' ||
                                             m_text[m_pos] == 'U' || m_text[m_pos] == 'u'))
                ++m_pos;
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.kind = Token::Ident;
            size_t end = m_pos;
            while (end < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '_'))
                ++end;
            t.text = m_text.substr(m_pos, end - m_pos);
            m_pos = end;
            return t;
        }
        t.kind = Token::Punct;
        t.text = std::string(1, c);
        ++m_pos;
        return t;
    }

private:
    void skipSpaceAndComments() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line, ++m_pos;
                m_atLineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                size_t end = m_text.find("*/", m_pos + 2);
                end = end == std::string::npos ? m_text.size() : end + 2;
                for (size_t i = m_pos; i < end; ++i)
                    m_line += m_text[i] == '\n';
                m_pos = end;
            } else {
                return;
            }
        }
    }

    // A quoted string: "" stands for one quote; backslash escapes as the resource compiler reads them.
    Token readString(Token& t, std::string* error) {
        t.kind = Token::String;
        ++m_pos;
        while (true) {
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n') {
                *error = "line " + std::to_string(t.line) + ": string not closed";
                return Token{};
            }
            char c = m_text[m_pos++];
            if (c == '"') {
                if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                    t.text += '"';
                    ++m_pos;
                    continue;
                }
                return t;
            }
            if (c != '\\' || m_pos >= m_text.size()) {
                t.text += c;
                continue;
            }
            char e = m_text[m_pos++];
            switch (e) {
            case 'n':
                t.text += '\n';
                break;
            case 't':
                t.text += '\t';
                break;
            case 'r':
                t.text += '\r';
                break;
            case 'a':
                t.text += '\a';
                break;
            case '\\':
                t.text += '\\';
                break;
            case '"':
                t.text += '"';
                break;
            case 'x': {
                int v = 0, digits = 0;
                while (digits < 2 && m_pos < m_text.size() &&
                       std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                    char d = m_text[m_pos++];
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                                                              : (std::tolower(d) - 'a' + 10));
                    ++digits;
                }
                t.text += static_cast<char>(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0', digits = 1;
                    while (digits < 3 && m_pos < m_text.size() && m_text[m_pos] >= '0' &&
                           m_text[m_pos] <= '7')
                        v = v * 8 + (m_text[m_pos++] - '0'), ++digits;
                    t.text += static_cast<char>(v);
                } else {
                    t.text += '\\';
                    t.text += e;
                }
            }
        }
    }

    const std::string& m_text;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_atLineStart = true;
};

std::string stripTrailingNul(std::string s) {
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

} // namespace

// Reads one script; every method returns false after setting the error.
class ResourceScriptParser {
public:
    ResourceScriptParser(ResourceScript& out, const ResourceScript::FileReader& reader)
        : m_out(out), m_reader(reader) {}

    bool parseScript(const std::string& name, const std::string& text) {
        if (text.size() > ResourceScript::maxScriptBytes)
            return fail(name + " is larger than " + std::to_string(ResourceScript::maxScriptBytes) +
                        " bytes");
        Lexer lexer(text);
        Scope scope{name, &lexer};
        m_scope = &scope;
        advance();
        while (m_tok.kind != Token::End) {
            if (!m_error.empty())
                return false;
            if (!statement())
                return false;
        }
        return m_error.empty();
    }

    const std::string& error() const { return m_error; }

private:
    struct Scope {
        std::string name;
        Lexer* lexer;
    };

    bool fail(const std::string& message) {
        if (m_error.empty())
            m_error = message;
        return false;
    }
    bool failHere(const std::string& message) {
        return fail(m_scope->name + ":" + std::to_string(m_tok.line) + ": " + message);
    }

    // Moves to the next token, handling directives on the way.
    void advance() {
        while (true) {
            m_tok = m_scope->lexer->next(&m_error);
            if (!m_error.empty()) {
                m_error = m_scope->name + ": " + m_error;
                m_tok = Token{};
                return;
            }
            if (m_tok.kind != Token::Directive)
                return;
            if (!directive(m_tok.text, m_tok.line)) {
                m_tok = Token{};
                return;
            }
        }
    }

    bool directive(const std::string& line, int lineNo) {
        Lexer lexer(line);
        std::string err;
        Token word = lexer.next(&err);
        if (word.kind != Token::Ident)
            return fail(m_scope->name + ":" + std::to_string(lineNo) + ": unknown directive");
        if (word.text == "pragma")
            return true; // code_page(65001) is the only one used and UTF-8 is what we read
        if (word.text == "include") {
            Token file = lexer.next(&err);
            if (file.kind != Token::String)
                return fail(m_scope->name + ":" + std::to_string(lineNo) + ": #include needs a quoted name");
            return includeHeader(file.text);
        }
        if (word.text == "define") {
            Token name = lexer.next(&err);
            if (name.kind != Token::Ident)
                return fail(m_scope->name + ":" + std::to_string(lineNo) + ": #define needs a name");
            std::vector<Token> rest;
            for (Token t = lexer.next(&err); t.kind != Token::End && err.empty(); t = lexer.next(&err))
                rest.push_back(t);
            // Only numeric definitions name resources; others (strings, macros) are left out.
            size_t pos = 0;
            std::optional<long> v = evaluate(rest, pos);
            if (v && pos == rest.size())
                m_out.m_defines[name.text] = *v;
            return true;
        }
        if (word.text == "undef") {
            Token name = lexer.next(&err);
            m_out.m_defines.erase(name.text);
            return true;
        }
        return fail(m_scope->name + ":" + std::to_string(lineNo) + ": #" + word.text + " is not supported");
    }

    // A header contributes only its #define lines, as for the resource compiler.
    bool includeHeader(const std::string& file) {
        if (++m_depth > ResourceScript::maxIncludeDepth)
            return fail(file + ": includes nested deeper than " +
                        std::to_string(ResourceScript::maxIncludeDepth));
        std::optional<std::string> text = m_reader ? m_reader(file) : std::nullopt;
        if (!text)
            return fail(m_scope->name + ": cannot open included file " + file);
        if (text->size() > ResourceScript::maxScriptBytes)
            return fail(file + " is larger than " + std::to_string(ResourceScript::maxScriptBytes) +
                        " bytes");
        Lexer lexer(*text);
        Scope scope{file, &lexer};
        Scope* outer = m_scope;
        m_scope = &scope;
        std::string err;
        for (Token t = lexer.next(&err); t.kind != Token::End; t = lexer.next(&err)) {
            if (!err.empty())
                break;
            if (t.kind == Token::Directive && !directive(t.text, t.line))
                break;
        }
        m_scope = outer;
        --m_depth;
        return m_error.empty();
    }

    // Expression over a token list: terms joined by | & + -, terms being numbers, names, ( ), ~, -.
    std::optional<long> evaluate(const std::vector<Token>& toks, size_t& pos) {
        std::optional<long> value = term(toks, pos);
        while (value && pos < toks.size() && toks[pos].kind == Token::Punct) {
            char op = toks[pos].text[0];
            if (op != '|' && op != '&' && op != '+' && op != '-')
                break;
            ++pos;
            std::optional<long> rhs = term(toks, pos);
            if (!rhs)
                return std::nullopt;
            value = op == '|'   ? (*value | *rhs)
                    : op == '&' ? (*value & *rhs)
                    : op == '+' ? *value + *rhs
                                : *value - *rhs;
        }
        return value;
    }

    std::optional<long> term(const std::vector<Token>& toks, size_t& pos) {
        if (pos >= toks.size())
            return std::nullopt;
        const Token& t = toks[pos++];
        if (t.kind == Token::Number)
            return t.value;
        if (t.kind == Token::Ident)
            return lookup(t.text);
        if (t.kind == Token::Punct && t.text == "(") {
            std::optional<long> v = evaluate(toks, pos);
            if (!v || pos >= toks.size() || toks[pos].text != ")")
                return std::nullopt;
            ++pos;
            return v;
        }
        if (t.kind == Token::Punct && (t.text == "~" || t.text == "-")) {
            std::optional<long> v = term(toks, pos);
            if (!v)
                return std::nullopt;
            return t.text == "~" ? ~*v : -*v;
        }
        return std::nullopt;
    }

    std::optional<long> lookup(const std::string& name) const {
        if (auto it = m_out.m_defines.find(name); it != m_out.m_defines.end())
            return it->second;
        for (const Symbol& s : kPlatformSymbols) {
            if (s.name == name)
                return s.value;
        }
        return std::nullopt;
    }

    // --- token-stream helpers for statements ---

    bool isWord(const char* word) const { return m_tok.kind == Token::Ident && m_tok.text == word; }
    bool isPunct(char c) const { return m_tok.kind == Token::Punct && m_tok.text[0] == c; }
    bool isBegin() const { return isWord("BEGIN") || isPunct('{'); }
    bool isEnd() const { return isWord("END") || isPunct('}'); }

    bool expectBegin() {
        if (!isBegin())
            return failHere("BEGIN expected");
        advance();
        return m_error.empty();
    }
    bool skipComma() {
        if (isPunct(','))
            advance();
        return m_error.empty();
    }
    bool expectComma() {
        if (!isPunct(','))
            return failHere("',' expected");
        advance();
        return m_error.empty();
    }

    // An expression read from the statement stream: stops before anything that cannot continue it.
    std::optional<long> expression() {
        std::vector<Token> toks;
        int depth = 0;
        bool wantTerm = true;
        while (m_tok.kind != Token::End) {
            if (wantTerm) {
                if (m_tok.kind == Token::Number || (m_tok.kind == Token::Ident && !isBegin() && !isEnd())) {
                    wantTerm = false;
                } else if (isPunct('(')) {
                    ++depth;
                } else if (!(isPunct('~') || isPunct('-'))) {
                    break;
                }
            } else if (isPunct(')') && depth > 0) {
                --depth;
            } else if (isPunct('|') || isPunct('&') || isPunct('+') || isPunct('-')) {
                wantTerm = true;
            } else {
                break;
            }
            toks.push_back(m_tok);
            advance();
        }
        size_t pos = 0;
        std::optional<long> v = evaluate(toks, pos);
        if (!v || pos != toks.size()) {
            failHere("cannot evaluate the expression" +
                     (toks.empty() ? std::string() : " starting " + toks[0].text));
            return std::nullopt;
        }
        return v;
    }

    // A style: `base` combined with terms joined by |, where NOT x clears x's bits.
    std::optional<uint32_t> style(uint32_t base) {
        uint32_t value = base;
        while (true) {
            bool clear = false;
            if (isWord("NOT")) {
                clear = true;
                advance();
            }
            std::optional<long> v;
            if (m_tok.kind == Token::Number || m_tok.kind == Token::Ident || isPunct('(') || isPunct('~')) {
                // One term: stop at | so NOT binds to it alone.
                std::vector<Token> toks;
                int depth = 0;
                do {
                    if (isPunct('('))
                        ++depth;
                    if (isPunct(')'))
                        --depth;
                    toks.push_back(m_tok);
                    advance();
                } while (m_tok.kind != Token::End && (depth > 0 || isPunct(')')) && m_error.empty());
                size_t pos = 0;
                v = evaluate(toks, pos);
                if (!v || pos != toks.size()) {
                    failHere("cannot evaluate the style term " + toks[0].text);
                    return std::nullopt;
                }
            } else {
                failHere("style expected");
                return std::nullopt;
            }
            value = clear ? (value & ~static_cast<uint32_t>(*v)) : (value | static_cast<uint32_t>(*v));
            if (!isPunct('|'))
                return value;
            advance();
        }
    }

    std::optional<std::string> string() {
        if (m_tok.kind != Token::String) {
            failHere("quoted text expected");
            return std::nullopt;
        }
        std::string s = m_tok.text;
        advance();
        return s;
    }

    std::optional<int> integer() {
        std::optional<long> v = expression();
        if (!v)
            return std::nullopt;
        return static_cast<int>(*v);
    }

    // x, y, cx, cy
    bool rectangle(int& x, int& y, int& cx, int& cy) {
        std::optional<int> a = integer();
        if (!a || !expectComma())
            return false;
        std::optional<int> b = integer();
        if (!b || !expectComma())
            return false;
        std::optional<int> c = integer();
        if (!c || !expectComma())
            return false;
        std::optional<int> d = integer();
        if (!d)
            return false;
        x = *a, y = *b, cx = *c, cy = *d;
        return true;
    }

    void skipLoadOptions() {
        while (m_tok.kind == Token::Ident && isLoadOption(m_tok.text))
            advance();
    }

    void record(ResourceKind kind, UINT id) { m_out.m_languages[{kind, id}] = m_language; }

    // --- statements ---

    bool statement() {
        if (isWord("LANGUAGE")) {
            advance();
            std::optional<long> primary = expression();
            if (!primary || !expectComma())
                return false;
            std::optional<long> sub = expression();
            if (!sub)
                return false;
            m_language = static_cast<uint16_t>((*sub << 10) | *primary);
            return true;
        }
        if (isWord("STRINGTABLE")) {
            advance();
            return stringTable();
        }
        // NAME TYPE ...: the name is one number or one defined identifier.
        if (m_tok.kind != Token::Number && m_tok.kind != Token::Ident)
            return failHere("resource statement expected");
        std::optional<long> idValue =
            m_tok.kind == Token::Number ? std::optional<long>(m_tok.value) : lookup(m_tok.text);
        if (!idValue)
            return failHere(m_tok.text + " is not a defined resource id");
        UINT id = static_cast<UINT>(*idValue);
        advance();
        if (m_tok.kind != Token::Ident)
            return failHere("resource type expected");
        std::string type = m_tok.text;
        advance();
        skipLoadOptions();
        if (type == "ICON" || type == "CURSOR" || type == "BITMAP") {
            ResourceKind kind = type == "ICON"     ? ResourceKind::Icon
                                : type == "CURSOR" ? ResourceKind::Cursor
                                                   : ResourceKind::Bitmap;
            std::optional<std::string> file = string();
            if (!file)
                return false;
            m_out.m_files[{kind, id}] = *file;
            record(kind, id);
            return true;
        }
        if (type == "MENU")
            return menu(id);
        if (type == "ACCELERATORS")
            return accelerators(id);
        if (type == "TOOLBAR")
            return toolBar(id);
        if (type == "DIALOG" || type == "DIALOGEX")
            return dialog(id, type == "DIALOGEX");
        if (type == "VERSIONINFO")
            return versionInfo();
        return failHere("resource type " + type + " is not supported");
    }

    bool stringTable() {
        skipLoadOptions();
        if (!expectBegin())
            return false;
        while (!isEnd()) {
            if (m_tok.kind == Token::End)
                return failHere("END expected");
            std::optional<long> id = expression();
            if (!id || !skipComma())
                return false;
            std::optional<std::string> text = string();
            if (!text)
                return false;
            UINT key = static_cast<UINT>(*id);
            if (m_out.m_strings.count(key))
                return failHere("string " + std::to_string(key) + " defined twice");
            m_out.m_strings[key] = *text;
            m_out.m_stringOrder.push_back(key);
            record(ResourceKind::String, key);
        }
        advance();
        return m_error.empty();
    }

    bool menu(UINT id) {
        MenuItemResource bar;
        if (!menuItems(bar, 0))
            return false;
        m_out.m_menus[id] = std::move(bar);
        record(ResourceKind::Menu, id);
        return true;
    }

    bool menuItems(MenuItemResource& parent, int depth) {
        if (depth > 8)
            return failHere("menus nested too deeply");
        if (!expectBegin())
            return false;
        while (!isEnd()) {
            MenuItemResource item;
            if (isWord("POPUP")) {
                advance();
                std::optional<std::string> text = string();
                if (!text)
                    return false;
                item.text = *text;
                skipMenuOptions();
                if (!menuItems(item, depth + 1))
                    return false;
            } else if (isWord("MENUITEM")) {
                advance();
                if (isWord("SEPARATOR")) {
                    item.separator = true;
                    advance();
                } else {
                    std::optional<std::string> text = string();
                    if (!text || !expectComma())
                        return false;
                    std::optional<long> cmd = expression();
                    if (!cmd)
                        return false;
                    item.text = *text;
                    item.id = static_cast<UINT>(*cmd);
                    skipMenuOptions();
                }
            } else {
                return failHere("POPUP, MENUITEM or END expected");
            }
            parent.popup.push_back(std::move(item));
        }
        advance();
        return m_error.empty();
    }

    void skipMenuOptions() {
        while (isPunct(',') || isWord("CHECKED") || isWord("GRAYED") || isWord("HELP") ||
               isWord("INACTIVE") || isWord("MENUBARBREAK") || isWord("MENUBREAK"))
            advance();
    }

    bool accelerators(UINT id) {
        std::vector<AccelEntry> table;
        if (!expectBegin())
            return false;
        while (!isEnd()) {
            if (m_tok.kind == Token::End)
                return failHere("END expected");
            AccelEntry e;
            std::string keyText;
            bool keyIsText = m_tok.kind == Token::String;
            long key = 0;
            if (keyIsText) {
                keyText = m_tok.text;
                advance();
            } else {
                std::optional<long> k = expression();
                if (!k)
                    return false;
                key = *k;
            }
            if (!expectComma())
                return false;
            std::optional<long> cmd = expression();
            if (!cmd)
                return false;
            e.cmd = static_cast<uint16_t>(*cmd);
            while (isPunct(',')) {
                advance();
                if (isWord("VIRTKEY"))
                    e.fVirt |= FVIRTKEY;
                else if (isWord("NOINVERT"))
                    e.fVirt |= FNOINVERT;
                else if (isWord("SHIFT"))
                    e.fVirt |= FSHIFT;
                else if (isWord("CONTROL"))
                    e.fVirt |= FCONTROL;
                else if (isWord("ALT"))
                    e.fVirt |= FALT;
                else if (!isWord("ASCII"))
                    return failHere("accelerator option expected");
                advance();
            }
            if (keyIsText) {
                if (keyText.size() == 2 && keyText[0] == '^')
                    key = std::toupper(static_cast<unsigned char>(keyText[1])) - 'A' + 1;
                else if (keyText.size() == 1)
                    key = static_cast<unsigned char>(keyText[0]);
                else
                    return failHere("accelerator key \"" + keyText + "\" is not one character");
            }
            e.key = static_cast<uint16_t>(key);
            table.push_back(e);
        }
        advance();
        m_out.m_accelerators[id] = std::move(table);
        record(ResourceKind::Accelerators, id);
        return m_error.empty();
    }

    bool toolBar(UINT id) {
        ToolBarResource bar;
        std::optional<int> w = integer();
        if (!w || !expectComma())
            return false;
        std::optional<int> h = integer();
        if (!h)
            return false;
        bar.buttonWidth = *w, bar.buttonHeight = *h;
        if (!expectBegin())
            return false;
        while (!isEnd()) {
            if (isWord("SEPARATOR")) {
                bar.items.push_back(ID_SEPARATOR_VALUE);
                advance();
            } else if (isWord("BUTTON")) {
                advance();
                std::optional<long> cmd = expression();
                if (!cmd)
                    return false;
                bar.items.push_back(static_cast<UINT>(*cmd));
            } else {
                return failHere("BUTTON, SEPARATOR or END expected");
            }
        }
        advance();
        m_out.m_toolBars[id] = std::move(bar);
        record(ResourceKind::ToolBar, id);
        return m_error.empty();
    }

    bool dialog(UINT id, bool extended) {
        DialogResource d;
        if (!rectangle(d.x, d.y, d.cx, d.cy))
            return false;
        if (extended && isPunct(',')) { // help id
            advance();
            if (!expression())
                return false;
        }
        bool haveStyle = false, haveCaption = false, haveFont = false;
        uint32_t styleValue = 0;
        while (!isBegin()) {
            if (isWord("STYLE")) {
                advance();
                std::optional<uint32_t> s = style(0);
                if (!s)
                    return false;
                styleValue = *s;
                haveStyle = true;
            } else if (isWord("EXSTYLE")) {
                advance();
                if (!style(0))
                    return false;
            } else if (isWord("CAPTION")) {
                advance();
                std::optional<std::string> c = string();
                if (!c)
                    return false;
                d.caption = *c;
                haveCaption = true;
            } else if (isWord("FONT")) {
                advance();
                std::optional<int> size = integer();
                if (!size || !expectComma())
                    return false;
                std::optional<std::string> face = string();
                if (!face)
                    return false;
                d.fontPointSize = *size;
                d.fontName = *face;
                haveFont = true;
                while (isPunct(',')) { // weight, italic, character set
                    advance();
                    if (!expression())
                        return false;
                }
            } else {
                return failHere("dialog option or BEGIN expected");
            }
        }
        d.style = haveStyle ? styleValue : (kWsPopup | kWsBorder | kWsSysMenu);
        if (haveCaption)
            d.style |= kWsCaption;
        if (haveFont)
            d.style |= kDsSetFont;
        advance();
        while (!isEnd()) {
            if (m_tok.kind == Token::End)
                return failHere("END expected");
            DialogItemResource item;
            if (!control(item))
                return false;
            d.items.push_back(std::move(item));
        }
        advance();
        m_out.m_dialogs[id] = std::move(d);
        record(ResourceKind::Dialog, id);
        return m_error.empty();
    }

    // One control statement of a dialog.
    bool control(DialogItemResource& item) {
        if (m_tok.kind != Token::Ident)
            return failHere("control statement expected");
        std::string kind = m_tok.text;
        advance();
        uint32_t base = kWsChild | kWsVisible;
        if (kind == "CONTROL") {
            std::optional<std::string> text = string();
            if (!text || !expectComma())
                return false;
            std::optional<int> id = integer();
            if (!id || !expectComma())
                return false;
            if (m_tok.kind == Token::String || m_tok.kind == Token::Ident) {
                item.className = m_tok.text;
                for (char& c : item.className)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                advance();
            } else {
                return failHere("control class expected");
            }
            if (!expectComma())
                return false;
            std::optional<uint32_t> s = style(base);
            if (!s || !expectComma())
                return false;
            item.text = *text, item.id = *id, item.style = *s;
            if (!rectangle(item.x, item.y, item.cx, item.cy))
                return false;
            if (isPunct(',')) {
                advance();
                if (!style(0))
                    return false;
            }
            return true;
        }
        struct Kind {
            const char* word;
            const char* className;
            uint32_t style;
            bool hasText;
        };
        static constexpr Kind kinds[] = {
            {"LTEXT", "static", 0x00 | kWsGroup, true},
            {"CTEXT", "static", 0x01 | kWsGroup, true},
            {"RTEXT", "static", 0x02 | kWsGroup, true},
            {"PUSHBUTTON", "button", 0x00 | kWsTabStop, true},
            {"DEFPUSHBUTTON", "button", 0x01 | kWsTabStop, true},
            {"GROUPBOX", "button", 0x07, true},
            {"EDITTEXT", "edit", kWsBorder | kWsTabStop, false},
        };
        const Kind* k = nullptr;
        for (const Kind& candidate : kinds) {
            if (kind == candidate.word)
                k = &candidate;
        }
        if (!k)
            return failHere("control " + kind + " is not supported");
        if (k->hasText) {
            std::optional<std::string> text = string();
            if (!text || !expectComma())
                return false;
            item.text = *text;
        }
        std::optional<int> id = integer();
        if (!id || !expectComma())
            return false;
        item.id = *id;
        item.className = k->className;
        if (!rectangle(item.x, item.y, item.cx, item.cy))
            return false;
        item.style = base | k->style;
        if (isPunct(',')) {
            advance();
            std::optional<uint32_t> s = style(item.style);
            if (!s)
                return false;
            item.style = *s;
            if (isPunct(',')) {
                advance();
                if (!style(0))
                    return false;
            }
        }
        return true;
    }

    bool versionNumbers(uint16_t (&out)[4]) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !expectComma())
                return false;
            std::optional<long> v = expression();
            if (!v)
                return false;
            out[i] = static_cast<uint16_t>(*v);
        }
        return true;
    }

    bool versionInfo() {
        VersionResource v;
        while (!isBegin()) {
            if (m_tok.kind != Token::Ident)
                return failHere("version statement or BEGIN expected");
            std::string word = m_tok.text;
            advance();
            if (word == "FILEVERSION" || word == "PRODUCTVERSION") {
                if (!versionNumbers(word == "FILEVERSION" ? v.fileVersion : v.productVersion))
                    return false;
                continue;
            }
            std::optional<long> value = expression();
            if (!value)
                return false;
            uint32_t u = static_cast<uint32_t>(*value);
            if (word == "FILEFLAGSMASK")
                v.fileFlagsMask = u;
            else if (word == "FILEFLAGS")
                v.fileFlags = u;
            else if (word == "FILEOS")
                v.fileOS = u;
            else if (word == "FILETYPE")
                v.fileType = u;
            else if (word == "FILESUBTYPE")
                v.fileSubtype = u;
            else
                return failHere("unknown version statement " + word);
        }
        if (!versionBlock(v, 0))
            return false;
        m_out.m_version = std::move(v);
        record(ResourceKind::Version, 1);
        return true;
    }

    // BEGIN { BLOCK "name" ... | VALUE "key", ... } END; depth 0 is the outer block.
    bool versionBlock(VersionResource& v, int depth) {
        if (depth > 4)
            return failHere("version blocks nested too deeply");
        if (!expectBegin())
            return false;
        while (!isEnd()) {
            if (isWord("BLOCK")) {
                advance();
                std::optional<std::string> name = string();
                if (!name)
                    return false;
                if (depth == 1 && m_block == "StringFileInfo")
                    v.blockName = *name;
                std::string outer = m_block;
                if (depth == 0)
                    m_block = *name;
                if (!versionBlock(v, depth + 1))
                    return false;
                m_block = outer;
            } else if (isWord("VALUE")) {
                advance();
                std::optional<std::string> key = string();
                if (!key || !expectComma())
                    return false;
                if (m_tok.kind == Token::String) {
                    std::optional<std::string> value = string();
                    if (!value)
                        return false;
                    v.strings.emplace_back(*key, stripTrailingNul(*value));
                } else {
                    std::vector<long> numbers;
                    while (true) {
                        std::optional<long> n = expression();
                        if (!n)
                            return false;
                        numbers.push_back(*n);
                        if (!isPunct(','))
                            break;
                        advance();
                    }
                    if (*key == "Translation" && numbers.size() >= 2) {
                        v.translationLanguage = static_cast<uint16_t>(numbers[0]);
                        v.translationCodePage = static_cast<uint16_t>(numbers[1]);
                    }
                }
            } else {
                return failHere("BLOCK, VALUE or END expected");
            }
        }
        advance();
        return m_error.empty();
    }

    static constexpr UINT ID_SEPARATOR_VALUE = 0;

    ResourceScript& m_out;
    const ResourceScript::FileReader& m_reader;
    Scope* m_scope = nullptr;
    Token m_tok;
    std::string m_error;
    uint16_t m_language = 0;
    int m_depth = 0;
    std::string m_block;
};

bool ResourceScript::parse(const std::string& name, const std::string& text, const FileReader& reader) {
    *this = ResourceScript();
    ResourceScriptParser parser(*this, reader);
    bool ok = parser.parseScript(name, text);
    if (!ok) {
        std::string message = parser.error().empty() ? name + ": cannot read" : parser.error();
        *this = ResourceScript();
        m_error = message;
    }
    return ok;
}

std::string ResourceScript::fileName(ResourceKind kind, UINT id) const {
    auto it = m_files.find({kind, id});
    return it == m_files.end() ? std::string() : it->second;
}

uint16_t ResourceScript::language(ResourceKind kind, UINT id) const {
    auto it = m_languages.find({kind, id});
    return it == m_languages.end() ? 0 : it->second;
}

std::optional<long> ResourceScript::define(const std::string& name) const {
    auto it = m_defines.find(name);
    if (it == m_defines.end())
        return std::nullopt;
    return it->second;
}
