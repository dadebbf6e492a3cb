// POSIX implementation of the blocking socket layer.
#include "platform/Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tovan {

namespace {

void set_timeouts(int fd) {
    timeval tv{};
    tv.tv_sec = socket_timeout_ms / 1000;
    tv.tv_usec = (socket_timeout_ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool numeric_form(const sockaddr* address, socklen_t length, std::string* out) {
    char text[NI_MAXHOST];
    if (getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return false;
    *out = text;
    return true;
}

} // namespace

int socket_connect(const std::string& host, int64_t port) {
    if (host.empty() || port < 1 || port > 65535) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc;
        do {
            rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) set_timeouts(fd);
    return fd;
}

bool socket_send_all(int socket, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        // A peer that has gone away must not end the process with a signal.
        ssize_t n = ::send(socket, p, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool socket_send_text(int socket, const std::string& text) {
    return socket_send_all(socket, text.data(), text.size());
}

int64_t socket_receive(int socket, void* buffer, size_t capacity) {
    for (;;) {
        ssize_t n = ::recv(socket, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int64_t>(n);
    }
}

int64_t socket_read_line(int socket, std::string* line, size_t size) {
    line->clear();
    bool received = false;
    for (;;) {
        char c;
        int64_t n = socket_receive(socket, &c, 1);
        if (n <= 0) break;
        received = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (line->size() + 1 < size) line->push_back(c);
    }
    if (!received) return -1;
    return static_cast<int64_t>(line->size());
}

void socket_close(int socket) {
    if (socket >= 0) ::close(socket);
}

std::string socket_peer_address(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    std::string text;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    if (!numeric_form(reinterpret_cast<sockaddr*>(&peer), length, &text)) return {};
    return text;
}

bool local_host_name(std::string* name) {
    char text[HOST_NAME_MAX + 1] = {};
    if (gethostname(text, sizeof text - 1) != 0 || !text[0]) return false;
    *name = text;
    return true;
}

bool lookup_numeric(const std::string& host, bool ipv4_only, std::string* address) {
    addrinfo hints{};
    hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = numeric_form(found->ai_addr, found->ai_addrlen, address);
    freeaddrinfo(found);
    return ok;
}

} // namespace tovan
