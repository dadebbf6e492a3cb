// The URL parser the network clients share: scheme, user information, host,
// port and path, each cut to the size its record field allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovan {

struct UrlRecord {
    std::string scheme; // lower case, 1 to 15 characters
    std::string user;   // percent-decoded, at most 255 characters
    std::string pass;   // percent-decoded, at most 255 characters
    std::string host;   // at most 255 characters; an IPv6 address without its brackets
    std::string path;   // from the first "/" after the host, percent-decoded, at most 2047
    int32_t port = 0;   // 0 when the URL names none
    bool has_user = false; // the authority held an "@"
};

// Fills the record; false when there is no "://", the scheme is empty or
// longer than 15 characters, a bracketed host is not closed, or the host is
// empty.
bool parse_url(std::string_view text, UrlRecord* out);

// Every "%" followed by two hexadecimal digits becomes that byte; any other
// "%" stays.
void percent_decode(std::string& text);

} // namespace tovan
