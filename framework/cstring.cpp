#include "cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

void CString::Format(const char* format, ...) {
    m_data.clear();
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
        std::string out(static_cast<size_t>(needed) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(needed));
        m_data = std::move(out);
    }
    va_end(args);
}

int CString::Compare(const char* other) const {
    // strcmp compares as unsigned char: a byte-wise order.
    return std::strcmp(m_data.c_str(), other ? other : "");
}

int CString::CompareNoCase(const char* other) const {
    return strcasecmp(m_data.c_str(), other ? other : "");
}

CString CString::Left(int count) const {
    if (count <= 0)
        return CString();
    return CString(m_data.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    if (first < 0)
        first = 0;
    if (first >= GetLength() || count <= 0)
        return CString();
    return CString(m_data.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    if (count >= GetLength())
        return *this;
    return CString(m_data.substr(m_data.size() - static_cast<size_t>(count)));
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start > GetLength())
        return -1;
    const size_t at = m_data.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
    if (!sub || start < 0 || start > GetLength())
        return -1;
    const size_t at = m_data.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    const size_t at = m_data.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::TrimLeft() {
    size_t n = 0;
    while (n < m_data.size() &&
           (m_data[n] == ' ' || m_data[n] == '\t' || m_data[n] == '\r' || m_data[n] == '\n'))
        ++n;
    m_data.erase(0, n);
}

void CString::TrimRight() {
    while (!m_data.empty() &&
           (m_data.back() == ' ' || m_data.back() == '\t' || m_data.back() == '\r' || m_data.back() == '\n'))
        m_data.pop_back();
}

int CString::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText)
        return 0;
    const std::string from(oldText), to(newText ? newText : "");
    int count = 0;
    size_t at = 0;
    while ((at = m_data.find(from, at)) != std::string::npos) {
        m_data.replace(at, from.size(), to);
        at += to.size();
        ++count;
    }
    return count;
}
