#include "dispatch.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::pair<CLSID, ControlFactory>> entries;
};

Registry& registry() {
    static Registry r;
    return r;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool CLSIDFromString(const std::string& text, CLSID* out) {
    std::string s = text;
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    std::string hex;
    for (char c : s)
        if (c != '-')
            hex += c;
    if (hex.size() != 32)
        return false;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    CLSID id;
    id.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    id.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    id.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = bytes[8 + i];
    if (out)
        *out = id;
    return true;
}

std::string StringFromCLSID(REFCLSID id) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                  id.Data4[6], id.Data4[7]);
    return buf;
}

void AfxRegisterControl(REFCLSID clsid, ControlFactory factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& e : r.entries)
        if (e.first == clsid) {
            e.second = std::move(factory);
            return;
        }
    r.entries.emplace_back(clsid, std::move(factory));
}

void AfxUnregisterControl(REFCLSID clsid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    std::erase_if(r.entries, [&](const auto& e) { return e.first == clsid; });
}

std::unique_ptr<IHostedControl> AfxCreateRegisteredControl(REFCLSID clsid, QWidget* parent) {
    ControlFactory factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        for (auto& e : r.entries)
            if (e.first == clsid)
                factory = e.second;
    }
    if (!factory)
        return nullptr;
    return factory(parent);
}
