// POSIX implementation of the blocking socket layer.
#include "platform/Socket.h"

#include "platform/Memory.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tovan {

namespace {

// The running operation's deadline on the monotonic clock in milliseconds;
// -1 when no operation is running.
thread_local int64_t t_deadline = -1;

// Milliseconds from a clock that ignores changes to the system time, so setting the host's clock
// neither lengthens nor shortens a running deadline.
int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until the socket is ready for `events`, at most `wait_ms` and never
// past the deadline; false on time-out, error or a passed deadline.
bool wait_ready(int fd, short events, int64_t wait_ms) {
    for (;;) {
        // Measured anew on every turn, so a retry after a signal cannot run past the deadline.
        // With 5000 ms left and a wait of 12000, poll gets 5000; with -1 (no operation) it gets
        // the full 12000.
        int64_t left = NetworkDeadline::remaining_ms();
        if (left == 0) return false;
        int64_t timeout = left > 0 && left < wait_ms ? left : wait_ms;
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, static_cast<int>(timeout > INT_MAX ? INT_MAX : timeout));
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0 && left > 0 && left <= wait_ms) continue; // the deadline decides on the next turn
        // poll also counts an error or a hang-up as ready; the send, receive or SO_ERROR query
        // that follows tells which it was.
        return rc > 0;
    }
}

// A connection attempt bounded by the deadline (or, outside an operation, by
// one deadline's length) instead of the host's long connect time-out.
bool connect_bounded(int fd, const sockaddr* address, socklen_t length) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    int rc = ::connect(fd, address, length);
    bool connected = rc == 0;
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS
    // instead of calling connect again.
    if (!connected && (errno == EINPROGRESS || errno == EINTR) &&
        wait_ready(fd, POLLOUT, network_deadline_ms())) {
        // Becoming writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    // The saved flags go back after success and failure alike, since the descriptor was switched
    // to non-blocking only for the attempt. If they cannot be restored, the connection counts as
    // failed and the caller closes it.
    return ::fcntl(fd, F_SETFL, flags) == 0 && connected;
}

void set_timeouts(int fd) {
    timeval tv{};
    tv.tv_sec = socket_timeout_ms / 1000;
    tv.tv_usec = (socket_timeout_ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// NI_NUMERICHOST formats the address without a reverse look-up. `out` is written only on success.
bool numeric_form(const sockaddr* address, socklen_t length, std::string* out) {
    char text[NI_MAXHOST];
    if (getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return false;
    *out = text;
    return true;
}

} // namespace

namespace {
int64_t body_limit = max_series_bytes;
} // namespace

int64_t network_body_limit() { return body_limit; }
// Zero, a negative number or anything from the series cap upwards selects the cap itself, so the
// limit can be lowered but never raised above it.
void set_network_body_limit(int64_t bytes) { body_limit = bytes > 0 && bytes < max_series_bytes ? bytes : max_series_bytes; }

int64_t network_deadline_ms() {
    const char* text = std::getenv("TV2_NET_DEADLINE");
    if (!text || !*text) return default_network_deadline_ms;
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    // Trailing text such as "5s" is refused, the negated comparison also catches NaN, and the
    // upper bound keeps the product in milliseconds well within 64 bits.
    if (*end || !(seconds > 0) || seconds > 1e9) return default_network_deadline_ms;
    int64_t ms = static_cast<int64_t>(seconds * 1000);
    // A tiny fraction such as 0.0005 truncates to 0 ms, which would read as a deadline already
    // passed, so it becomes 1.
    return ms > 0 ? ms : 1;
}

// Only the guard that finds no deadline running sets one, and only that guard clears it; an inner
// guard's end leaves the outer deadline in force.
NetworkDeadline::NetworkDeadline() : m_outer(t_deadline < 0) {
    if (m_outer) t_deadline = now_ms() + network_deadline_ms();
}

NetworkDeadline::~NetworkDeadline() {
    if (m_outer) t_deadline = -1;
}

int64_t NetworkDeadline::remaining_ms() {
    if (t_deadline < 0) return -1;
    int64_t left = t_deadline - now_ms();
    // A passed deadline is clamped to 0 because a negative result means that no operation is
    // running.
    return left > 0 ? left : 0;
}

int socket_connect(const std::string& host, int64_t port) {
    // A zero byte inside the name would end it early in c_str(), and a different host would be
    // looked up.
    if (host.empty() || host.find('\0') != std::string::npos || port < 1 || port > 65535) return -1;
    // getaddrinfo takes no time-out, so the deadline is checked before the look-up and again
    // before each address.
    if (NetworkDeadline::remaining_ms() == 0) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && NetworkDeadline::remaining_ms() != 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect_bounded(fd, a->ai_addr, a->ai_addrlen)) break;
        ::close(fd);
        // Without this reset, running out of addresses would return the number of a closed
        // descriptor.
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) set_timeouts(fd);
    return fd;
}

bool socket_send_all(int socket, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        if (!wait_ready(socket, POLLOUT, socket_timeout_ms)) return false;
        // A peer that has gone away must not end the process with a signal.
        ssize_t n = ::send(socket, p, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part of the bytes; the rest goes out on the next turn, after another
        // wait bounded by the deadline.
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
        if (!wait_ready(socket, POLLIN, socket_timeout_ms)) return -1;
        ssize_t n = ::recv(socket, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int64_t>(n);
    }
}

namespace {

// One line from a source of bytes (`next` gives a byte: 1, or 0 at the end,
// -1 on failure), under the contract of socket_read_line.
template <class Next> int64_t read_line_from(Next&& next, std::string* line, size_t size, size_t* received) {
    line->clear();
    size_t taken = 0;
    for (;;) {
        char c;
        int64_t n = next(&c);
        // End and failure both stop the line here, and whatever has arrived is still returned.
        if (n <= 0) break;
        // Dropped bytes count as well, so a peer sending endless carriage returns or overlong text
        // still reaches the limit. `received` is left unset in that case.
        if (++taken > socket_line_limit) return -1;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (line->size() + 1 < size) line->push_back(c);
    }
    if (received) *received = taken;
    // An empty line has taken at least its line feed and returns 0, which keeps it apart from -1.
    // "ab\r\n" with size 3 keeps "ab", returns 2 and reports 4 bytes received.
    if (taken == 0) return -1;
    return static_cast<int64_t>(line->size());
}

} // namespace

int64_t socket_read_line(int socket, std::string* line, size_t size, size_t* received) {
    // Asking for one byte at a time leaves everything after the line feed in the socket for a
    // later socket_receive.
    return read_line_from([socket](char* c) { return socket_receive(socket, c, 1); }, line, size, received);
}

// Overwrites the buffer from its start, so it may be called only once m_pos has reached m_end.
bool SocketReader::fill() {
    int64_t n = socket_receive(m_socket, m_buffer, sizeof m_buffer);
    if (n <= 0) return false;
    m_pos = 0;
    m_end = static_cast<size_t>(n);
    return true;
}

int64_t SocketReader::read_line(std::string* line, size_t size, size_t* received) {
    return read_line_from(
        [this](char* c) -> int64_t {
            if (m_pos == m_end && !fill()) return 0;
            *c = m_buffer[m_pos++];
            return 1;
        },
        line, size, received);
}

int64_t SocketReader::read(void* buffer, size_t n) {
    if (m_pos == m_end) {
        // Large runs go straight to the caller's buffer.
        if (n >= sizeof m_buffer) return socket_receive(m_socket, buffer, n);
        // Received here and not through fill(), which would merge a closed connection (0) and a
        // failure (-1) into one result.
        int64_t got = socket_receive(m_socket, m_buffer, sizeof m_buffer);
        if (got <= 0) return got;
        m_pos = 0;
        m_end = static_cast<size_t>(got);
    }
    // Buffered bytes are handed out without waiting for more: with 100 left and n = 500 the result
    // is 100, and the caller asks again for the rest.
    size_t take = m_end - m_pos < n ? m_end - m_pos : n;
    std::memcpy(buffer, m_buffer + m_pos, take);
    m_pos += take;
    return static_cast<int64_t>(take);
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
    // Zero-filled and offered one byte short, so the name stays terminated even if the host cuts
    // it off.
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
