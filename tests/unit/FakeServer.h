// Small servers on 127.0.0.1 for the network client tests: a listening
// socket on an ephemeral port, line-oriented server-side connections, and a
// thread that runs a dialogue against the client under test. Every wait is
// bounded, so a client that goes quiet fails its test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace tovan::test {

constexpr int server_wait_ms = 5000;

// One server-side connection.
class Peer {
public:
    explicit Peer(int fd) : m_fd(fd) {
        timeval tv{server_wait_ms / 1000, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { close(); }

    bool valid() const { return m_fd >= 0; }
    // One line without its CR LF; false when the client has closed.
    bool read_line(std::string* line) {
        line->clear();
        char c;
        bool any = false;
        while (::recv(m_fd, &c, 1, 0) == 1) {
            any = true;
            if (c == '\n') {
                if (!line->empty() && line->back() == '\r') line->pop_back();
                return true;
            }
            *line += c;
        }
        return any;
    }
    // Everything up to the client's close.
    std::string read_all() {
        std::string data;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buf, sizeof buf, 0)) > 0)
            data.append(buf, static_cast<size_t>(n));
        return data;
    }
    // False when the client has gone away.
    bool send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// A listening socket on 127.0.0.1 at a port the system chooses.
class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_port = ntohs(a.sin_port);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() {
        if (m_fd >= 0) ::close(m_fd);
    }

    int port() const { return m_port; }
    // The next connection, or -1 when none arrives in time.
    int accept_one(int wait_ms = server_wait_ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&p, 1, wait_ms) != 1) return -1;
        return ::accept(m_fd, nullptr, nullptr);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Runs a dialogue on its own thread; the dialogue accepts the connections it
// expects from the listener. The destructor (or join) waits for it.
class FakeServer {
public:
    explicit FakeServer(std::function<void(Listener&)> dialogue)
        : m_thread([this, dialogue] { dialogue(m_listener); }) {}
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    ~FakeServer() { join(); }

    int port() const { return m_listener.port(); }
    // "127.0.0.1:<port>"
    std::string authority() const { return "127.0.0.1:" + std::to_string(port()); }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    Listener m_listener;
    std::thread m_thread;
};

// A dialogue of one connection: the function gets the accepted peer.
inline std::function<void(Listener&)> one_connection(std::function<void(Peer&)> talk) {
    return [talk](Listener& l) {
        Peer peer(l.accept_one());
        if (peer.valid()) talk(peer);
    };
}

} // namespace tovan::test
