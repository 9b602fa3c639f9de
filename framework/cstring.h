// The platform's narrow string: UTF-8 bytes, compared byte by byte, formatted printf-style.
#pragma once

#include <string>

#include "wintypes.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_data(text ? text : "") {}
    CString(const char* text, int length) : m_data(text ? std::string(text, length > 0 ? length : 0) : "") {}
    CString(const std::string& text) : m_data(text) {}
    CString(char ch, int repeat = 1) : m_data(repeat > 0 ? repeat : 0, ch) {}

    int GetLength() const { return static_cast<int>(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    void Empty() { m_data.clear(); }
    char GetAt(int index) const { return m_data[static_cast<size_t>(index)]; }
    char operator[](int index) const { return GetAt(index); }

    operator LPCTSTR() const { return m_data.c_str(); }
    const char* GetString() const { return m_data.c_str(); }
    const std::string& str() const { return m_data; }

    // printf-style formatting; a format the C library rejects gives "".
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Byte-wise comparison: < 0, 0, > 0.
    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    void TrimLeft();
    void TrimRight();
    int Replace(const char* oldText, const char* newText);

    CString& operator=(const char* text) {
        m_data = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_data += other.m_data;
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text)
            m_data += text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_data += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_data + b.m_data); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_data + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_data); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_data == b.m_data; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_data < b.m_data; }

private:
    std::string m_data;
};
