// HTTP and HTTPS GET through the HTTP client library. Redirects are
// followed, the status code is not examined (an error page is a body like
// any other), and the body comes back as a string!.
#include <curl/curl.h>

#include <mutex>
#include <string>

#include "io/NetClients.h"
#include "io/NetReply.h"

namespace tovan {

namespace {

constexpr const char* user_agent = "TOVAN2-clone/1.0";
constexpr long connect_timeout_ms = 15000;
// A transfer that receives nothing for this long has timed out.
constexpr long receive_timeout_s = 15;
constexpr long redirect_limit = 10;

size_t collect(char* bytes, size_t size, size_t count, void* body) {
    try {
        static_cast<std::string*>(body)->append(bytes, size * count);
    } catch (...) {
        return 0; // out of memory: the transfer fails
    }
    return size * count;
}

bool http_scheme(const std::string& url) {
    return net::starts_with_folded(url, "http://") || net::starts_with_folded(url, "https://");
}

} // namespace

Cell http_get(const std::string& url) {
    if (!http_scheme(url)) return make_none();
    static std::once_flag initialised;
    static bool ready = false;
    std::call_once(initialised, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!ready) return make_none();
    CURL* handle = curl_easy_init();
    if (!handle) return make_none();
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Only HTTP and HTTPS, also where a redirect leads.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, redirect_limit);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, receive_timeout_s);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    if (result != CURLE_OK || body.empty()) return make_none();
    return make_string(body.data(), body.size());
}

} // namespace tovan
