// Blocking stream sockets and name look-ups for the network clients. A socket
// is a small integer handle; -1 stands for "no socket".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovan {

// Receive and send time-out of every connection.
constexpr int socket_timeout_ms = 12000;
// A received line longer than this (before its line feed) fails the read: no
// line of these dialogues comes near it, and the rest would be read and
// dropped without end.
constexpr size_t socket_line_limit = 65536;

// The whole time one network operation (a read, write or directory test of a
// URL, one SMTP step) may take, besides the time-out of each receive; a
// server that trickles bytes or talks without end cannot hold it longer.
// TV2_NET_DEADLINE overrides it with a number of seconds (fractions allowed).
constexpr int64_t default_network_deadline_ms = 600000;
int64_t network_deadline_ms();

// The most one network read may bring in (a body, a message, the literals of
// a fetch): the series size cap unless lowered (tests lower it so an endless
// peer is cut off quickly).
int64_t network_body_limit();
void set_network_body_limit(int64_t bytes);

// Starts the deadline of an operation for every socket call made while it
// lives; a guard inside another keeps the outer, earlier deadline.
class NetworkDeadline {
public:
    NetworkDeadline();
    ~NetworkDeadline();
    NetworkDeadline(const NetworkDeadline&) = delete;
    NetworkDeadline& operator=(const NetworkDeadline&) = delete;
    // Milliseconds left of the running operation's deadline (0 when it has
    // passed), or -1 when no operation is running.
    static int64_t remaining_ms();

private:
    bool m_outer;
};

// Connects to host and port: the host is resolved for stream sockets of any
// address family and each address is tried in turn. Fails (-1) when the host
// is empty or the port is outside 1..65535. A connected socket gets the
// receive and send time-outs. Every call here fails once the running
// operation's deadline has passed.
int socket_connect(const std::string& host, int64_t port);
// Sends every byte; false as soon as a send fails or sends nothing.
bool socket_send_all(int socket, const void* bytes, size_t count);
bool socket_send_text(int socket, const std::string& text);
// Receives up to `capacity` bytes: the count, 0 when the peer has closed the
// connection, -1 on failure or time-out.
int64_t socket_receive(int socket, void* buffer, size_t capacity);
// Reads one line a byte at a time up to its line feed. Carriage returns are
// dropped and characters beyond size - 1 are read and discarded. At the end of
// the connection the partial line is the result; -1 when nothing arrived or
// the line runs past socket_line_limit. Returns the length of the line kept;
// `received` (when given) gets the bytes the line took on the connection.
int64_t socket_read_line(int socket, std::string* line, size_t size, size_t* received = nullptr);

// A connection read in blocks: lines and byte runs come out of a buffer, so
// every read of the connection must go through the same reader.
class SocketReader {
public:
    explicit SocketReader(int socket) : m_socket(socket) {}
    // As socket_read_line.
    int64_t read_line(std::string* line, size_t size, size_t* received = nullptr);
    // Up to n bytes, buffered ones first; as socket_receive.
    int64_t read(void* buffer, size_t n);

private:
    bool fill();

    int m_socket;
    char m_buffer[8192];
    size_t m_pos = 0;
    size_t m_end = 0;
};
void socket_close(int socket);

// The numeric address of the connected peer, or empty when unknown.
std::string socket_peer_address(int socket);
// The computer's host name; false when it cannot be read.
bool local_host_name(std::string* name);
// The first address of a host in numeric form, for IPv4 only or for any
// address family; false when the host does not resolve.
bool lookup_numeric(const std::string& host, bool ipv4_only, std::string* address);

} // namespace tovan
