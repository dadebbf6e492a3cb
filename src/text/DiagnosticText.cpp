// Masking of URL passwords in diagnostic texts.
#include "text/DiagnosticText.h"

#include "text/Molder.h"

namespace tovan {

namespace {

// Characters that end the authority part of a URL in molded text.
bool ends_authority(char c) {
    switch (c) {
    case '/': case '?': case '#': case ' ': case '\t': case '\n': case '\r':
    case '"': case '[': case ']': case '(': case ')': case '{': case '}': case ';':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string mask_credentials(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t scheme = text.find("://", from);
        if (scheme == std::string::npos) break;
        size_t start = scheme + 3;
        size_t end = start;
        while (end < text.size() && !ends_authority(text[end])) end++;
        // The last "@" of the authority ends the user information; its first
        // ":" starts the password.
        size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        size_t colon = at != std::string::npos && at >= start ? text.find(':', start) : std::string::npos;
        if (colon != std::string::npos && colon < at) {
            out.append(text, from, colon + 1 - from);
            out += "***";
            from = at;
        } else {
            out.append(text, from, end - from);
            from = end;
        }
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string diagnostic_mold(const Cell& value) { return mask_credentials(mold_text(value)); }

} // namespace tovan
