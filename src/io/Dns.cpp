// DNS look-ups of "dns://host": the host's first address in numeric form
// (IPv4 preferred), or the local host name when no host is given.
#include <string>

#include "io/NetClients.h"
#include "platform/Socket.h"

namespace tovan {

Cell dns_read(const std::string& url) {
    size_t sep = url.find("://");
    std::string host = sep == std::string::npos ? std::string() : url.substr(sep + 3);
    std::string text;
    if (host.empty()) {
        if (!local_host_name(&text)) return make_none();
    } else if (!lookup_numeric(host, true, &text) && !lookup_numeric(host, false, &text)) {
        return make_none();
    }
    return make_string(text.data(), text.size());
}

} // namespace tovan
