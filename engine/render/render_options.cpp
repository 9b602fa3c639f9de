#include "render_options.h"

#include <algorithm>
#include <cctype>

namespace spoolmar {

Quality qualityFromNumber(long value) {
    switch (value) {
    case 0:
    case 2:
        return Quality::Low;
    case 3:
        return Quality::Medium;
    case 5:
        return Quality::Best;
    default:
        return Quality::High;
    }
}

bool qualityFromName(const std::string& name, Quality* out) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    Quality q;
    if (n == "low" || n == "autolow")
        q = Quality::Low;
    else if (n == "medium")
        q = Quality::Medium;
    else if (n == "high" || n == "autohigh")
        q = Quality::High;
    else if (n == "best")
        q = Quality::Best;
    else
        return false;
    if (out)
        *out = q;
    return true;
}

} // namespace spoolmar
