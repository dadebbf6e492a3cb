// Blocking stream sockets and name look-ups for the network clients. A socket
// is a small integer handle; -1 stands for "no socket".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovan {

// Receive and send time-out of every connection.
constexpr int socket_timeout_ms = 12000;

// Connects to host and port: the host is resolved for stream sockets of any
// address family and each address is tried in turn. Fails (-1) when the host
// is empty or the port is outside 1..65535. A connected socket gets the
// receive and send time-outs.
int socket_connect(const std::string& host, int64_t port);
// Sends every byte; false as soon as a send fails or sends nothing.
bool socket_send_all(int socket, const void* bytes, size_t count);
bool socket_send_text(int socket, const std::string& text);
// Receives up to `capacity` bytes: the count, 0 when the peer has closed the
// connection, -1 on failure or time-out.
int64_t socket_receive(int socket, void* buffer, size_t capacity);
// Reads one line a byte at a time up to its line feed. Carriage returns are
// dropped and characters beyond size - 1 are read and discarded. At the end of
// the connection the partial line is the result; -1 when nothing arrived.
// Returns the length of the line kept.
int64_t socket_read_line(int socket, std::string* line, size_t size);
void socket_close(int socket);

// The numeric address of the connected peer, or empty when unknown.
std::string socket_peer_address(int socket);
// The computer's host name; false when it cannot be read.
bool local_host_name(std::string* name);
// The first address of a host in numeric form, for IPv4 only or for any
// address family; false when the host does not resolve.
bool lookup_numeric(const std::string& host, bool ipv4_only, std::string* address);

} // namespace tovan
