// HTTP and HTTPS GET through the HTTP client library. Redirects are
// followed, the status code is not examined (an error page is a body like
// any other), and the body comes back as a string!. The library and the
// dozens it depends on are loaded on the first fetch, not at start-up.
#include <curl/curl.h>

#include <mutex>
#include <string>

#include "io/NetClients.h"
#include "io/NetReply.h"
#include "platform/DynamicLibrary.h"
#include "platform/Memory.h"
#include "platform/Socket.h"

namespace tovan {

namespace {

constexpr const char* user_agent = "TOVAN2-clone/1.0";
constexpr long connect_timeout_ms = 15000;
// A transfer that receives nothing for this long has timed out.
constexpr long receive_timeout_s = 15;
constexpr long redirect_limit = 10;

// Appends received bytes to the body; a body beyond what a series holds
// fails the transfer (also when the server announced no length).
size_t collect(char* bytes, size_t size, size_t count, void* body) {
    std::string* text = static_cast<std::string*>(body);
    if (static_cast<int64_t>(text->size() + size * count) > network_body_limit()) return 0;
    try {
        text->append(bytes, size * count);
    } catch (...) {
        return 0; // out of memory: the transfer fails
    }
    return size * count;
}

// The five entry points used, from the library loaded on first use.
struct ClientLibrary {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
};

template <typename F> bool find(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(library_symbol(lib, name));
    return *out != nullptr;
}

// Null when the library cannot be loaded or initialised.
const ClientLibrary* client_library() {
    static std::once_flag once;
    static ClientLibrary lib;
    static bool ready = false;
    std::call_once(once, [] {
        void* handle = library_open("libcurl.so.4");
        if (!handle) handle = library_open("libcurl.so");
        if (!handle) return;
        ready = find(handle, "curl_global_init", &lib.global_init) &&
                find(handle, "curl_easy_init", &lib.easy_init) &&
                find(handle, "curl_easy_setopt", &lib.easy_setopt) &&
                find(handle, "curl_easy_perform", &lib.easy_perform) &&
                find(handle, "curl_easy_cleanup", &lib.easy_cleanup) &&
                lib.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ready ? &lib : nullptr;
}

bool http_scheme(const std::string& url) {
    return net::starts_with_folded(url, "http://") || net::starts_with_folded(url, "https://");
}

} // namespace

Cell http_get(const std::string& url) {
    if (!http_scheme(url)) return make_none();
    const ClientLibrary* curl = client_library();
    if (!curl) return make_none();
    CURL* handle = curl->easy_init();
    if (!handle) return make_none();
    std::string body;
    curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Only HTTP and HTTPS, also where a redirect leads.
    curl->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
    curl->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(handle, CURLOPT_MAXREDIRS, redirect_limit);
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, receive_timeout_s);
    // The whole transfer has the network deadline, however slowly bytes come.
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(network_deadline_ms()));
    curl->easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(network_body_limit()));
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    CURLcode result = curl->easy_perform(handle);
    curl->easy_cleanup(handle);
    if (result != CURLE_OK || body.empty()) return make_none();
    return make_string(body.data(), body.size());
}

} // namespace tovan
