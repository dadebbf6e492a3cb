#include "io/Url.h"

#include <cctype>
#include <cstdint>

namespace tovan {

namespace {

constexpr size_t scheme_limit = 15;
constexpr size_t user_limit = 255;
constexpr size_t host_limit = 255;
constexpr size_t path_limit = 2047;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

} // namespace

// Works in place, since the write position never passes the read position. One pass decodes once:
// "%2541" becomes "%41", not "A".
void percent_decode(std::string& text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int a = hex_value(text[i + 1]);
            int b = hex_value(text[i + 2]);
            if (a >= 0 && b >= 0) {
                text[out++] = static_cast<char>(a * 16 + b);
                i += 2;
                continue;
            }
        }
        text[out++] = text[i];
    }
    text.resize(out);
}

bool parse_url(std::string_view text, UrlRecord* out) {
    *out = UrlRecord{};
    // sep is also the scheme's length, which is why 0 and anything above the limit are refused.
    size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0 || sep > scheme_limit) return false;
    out->scheme.assign(text.substr(0, sep));
    for (char& c : out->scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    size_t start = sep + 3;
    size_t authority_end = text.find('/', start);
    if (authority_end == std::string_view::npos) authority_end = text.size();
    std::string_view authority = text.substr(start, authority_end - start);

    // The last "@" ends the user information.
    size_t at = authority.rfind('@');
    size_t host_start = 0;
    if (at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        // The first ":" splits name from password, so a password may hold further colons: "me:a:b"
        // gives "me" and "a:b".
        size_t colon = info.find(':');
        if (colon == std::string_view::npos) {
            out->user.assign(info);
        } else {
            out->user.assign(info.substr(0, colon));
            out->pass.assign(info.substr(colon + 1));
        }
        out->has_user = true;
        host_start = at + 1;
    }

    size_t pos = host_start;
    if (pos < authority.size() && authority[pos] == '[') {
        // An IPv6 address has colons of its own, so the brackets, not the next ":", mark its end.
        size_t close = authority.find(']', pos);
        if (close == std::string_view::npos) return false;
        out->host.assign(authority.substr(pos + 1, close - pos - 1));
        pos = close + 1;
    } else {
        size_t end = authority.find(':', pos);
        if (end == std::string_view::npos) end = authority.size();
        out->host.assign(authority.substr(pos, end - pos));
        pos = end;
    }
    // A ":" after the host brings the port, read as far as its digits go;
    // the rest up to the path is skipped.
    if (pos < authority.size() && authority[pos] == ':') {
        int64_t port = 0;
        for (size_t i = pos + 1; i < authority.size() && std::isdigit(static_cast<unsigned char>(authority[i])); i++) {
            port = port * 10 + (authority[i] - '0');
            // Capping at each step keeps the next multiplication within 64 bits however many
            // digits follow; "99999999999" ends as INT32_MAX.
            if (port > INT32_MAX) port = INT32_MAX;
        }
        out->port = static_cast<int32_t>(port);
    }
    if (authority_end < text.size()) out->path.assign(text.substr(authority_end));

    percent_decode(out->user);
    percent_decode(out->pass);
    percent_decode(out->path);
    // Cutting after decoding makes the limits count decoded bytes and avoids splitting an escape.
    out->user = cut(out->user, user_limit);
    out->pass = cut(out->pass, user_limit);
    out->host = cut(out->host, host_limit);
    out->path = cut(out->path, path_limit);
    return !out->host.empty();
}

} // namespace tovan
