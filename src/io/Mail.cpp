// The mail clients: POP3 and IMAP retrieval of every message of a mailbox
// (left on the server, unmarked), and SMTP sending over a connection the
// SMTP port keeps open.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Series.h"
#include "io/NetClients.h"
#include "io/NetReply.h"
#include "io/Url.h"
#include "platform/Memory.h"
#include "platform/Socket.h"

namespace tovan {

namespace {

// A connected socket that closes when it goes out of scope.
struct Connection {
    int socket = -1;
    explicit Connection(int s) : socket(s) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { socket_close(socket); }
};

// ---- POP3

constexpr int64_t pop_port = 110;
constexpr size_t pop_credential_buffer = 600; // "USER %s" and "PASS %s"
constexpr size_t pop_command_buffer = 2300;
constexpr int64_t pop_message_limit = 2000;

bool pop_ok(const std::string& line) { return line.compare(0, 3, "+OK") == 0; }

// Sends a command and reads its status line; true on "+OK".
bool pop_command(SocketReader& in, int socket, const std::string& text, size_t buffer = pop_command_buffer,
                 std::string* status = nullptr) {
    if (!net::fits(text, buffer) || !net::send_line(socket, text, pop_command_buffer)) return false;
    std::string line;
    if (in.read_line(&line, net::reply_line_size) < 0) return false;
    if (status) *status = line;
    return pop_ok(line);
}

// The lines of one message up to the lone ".", dot-unstuffed and joined by
// line feeds; false when the connection ends first or the messages read so
// far (counted in `total`) pass what a series holds.
bool pop_message(SocketReader& in, std::string* message, int64_t* total) {
    message->clear();
    bool first = true;
    std::string line;
    for (;;) {
        size_t received = 0;
        if (in.read_line(&line, net::long_line_size, &received) < 0) return false;
        *total += static_cast<int64_t>(received);
        if (*total > network_body_limit()) return false;
        if (line == ".") return true;
        if (!first) *message += '\n';
        first = false;
        *message += line[0] == '.' ? line.substr(1) : line;
    }
}

// ---- IMAP

constexpr int64_t imap_port = 143;
constexpr size_t imap_credential_buffer = 600;
constexpr size_t imap_mailbox_buffer = 1200;
constexpr size_t imap_command_buffer = 2048;
constexpr int64_t imap_literal_limit = 33554431;
constexpr size_t imap_block = 8192;

// An IMAP quoted string; false when it does not fit its buffer (a cut would
// leave the quoting open).
bool imap_quote(const std::string& text, size_t buffer, std::string* out) {
    *out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') *out += '\\';
        *out += c;
    }
    *out += '"';
    return net::fits(*out, buffer);
}

// A line that starts with the tag, followed by a space or the end of the line.
bool tagged(const std::string& line, const std::string& tag) {
    return net::starts_with_folded(line, tag) && (line.size() == tag.size() || line[tag.size()] == ' ');
}

bool imap_send(int socket, const std::string& text) { return net::send_line(socket, text, imap_command_buffer); }

// Reads lines up to the tagged completion; true when it reports OK. The
// untagged lines before it are held to the reply limits.
bool imap_wait(SocketReader& in, const std::string& tag) {
    net::ReplyBudget budget;
    std::string line;
    for (;;) {
        size_t received = 0;
        if (in.read_line(&line, net::long_line_size, &received) < 0 || !budget.take(received)) return false;
        if (tagged(line, tag)) return line.find(" OK") != std::string::npos;
    }
}

// Reads exactly `size` bytes of a literal; false when the connection fails first.
bool imap_literal(SocketReader& in, int64_t size, std::string* out) {
    out->clear();
    std::vector<char> block(imap_block);
    while (static_cast<int64_t>(out->size()) < size) {
        size_t want = static_cast<size_t>(size - static_cast<int64_t>(out->size()));
        if (want > block.size()) want = block.size();
        int64_t n = in.read(block.data(), want);
        if (n <= 0) return false;
        out->append(block.data(), static_cast<size_t>(n));
    }
    return true;
}

// The size a FETCH response line announces in its last "{n}"; 0 for none or
// for a size beyond the limit.
int64_t literal_size(const std::string& line) {
    if (line.find("FETCH") == std::string::npos) return 0;
    size_t brace = line.rfind('{');
    if (brace == std::string::npos) return 0;
    int64_t size = 0;
    for (size_t i = brace + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
        size = size * 10 + (line[i] - '0');
        if (size > imap_literal_limit) return 0;
    }
    return size;
}

// ---- SMTP

constexpr size_t smtp_greeting_buffer = 1024; // EHLO, HELO and the authentication texts
constexpr size_t smtp_address_buffer = 4096;  // MAIL FROM and RCPT TO
constexpr size_t smtp_command_buffer = 4096;
constexpr size_t base64_input_limit = 1533;

int smtp_command(int socket, const std::string& text, size_t buffer) {
    if (!net::fits(text, buffer) || !net::send_line(socket, text, smtp_command_buffer)) return -1;
    return net::read_reply_loose(socket);
}

// Standard base-64 with "=" fill; false for more than 1533 bytes, which the
// authentication texts cannot carry whole.
bool base64(const std::string& bytes, std::string* out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (bytes.size() > base64_input_limit) return false;
    out->clear();
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                     static_cast<uint8_t>(bytes[i + 2]);
        *out += alphabet[v >> 18 & 63];
        *out += alphabet[v >> 12 & 63];
        *out += alphabet[v >> 6 & 63];
        *out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        *out += alphabet[v >> 18 & 63];
        *out += alphabet[v >> 12 & 63];
        *out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        *out += '=';
    }
    return true;
}

// AUTH PLAIN, and AUTH LOGIN when the server does not take it.
bool smtp_authenticate(int socket, const std::string& user, const std::string& pass) {
    // A NUL would move the field boundaries of the PLAIN credentials.
    if (user.find('\0') != std::string::npos || pass.find('\0') != std::string::npos) return false;
    std::string encoded;
    std::string plain = std::string(1, '\0') + user + std::string(1, '\0') + pass;
    if (base64(plain, &encoded) && smtp_command(socket, "AUTH PLAIN " + encoded, smtp_greeting_buffer) == 235) {
        return true;
    }
    if (smtp_command(socket, "AUTH LOGIN", smtp_greeting_buffer) != 334) return false;
    if (!base64(user, &encoded) || smtp_command(socket, encoded, smtp_greeting_buffer) != 334) return false;
    return base64(pass, &encoded) && smtp_command(socket, encoded, smtp_greeting_buffer) == 235;
}

bool accepted(int code) { return code == 250 || code == 251; }

// The message as DATA carries it: CR LF line ends, dot-stuffed, then the
// closing ".".
std::string smtp_data(const std::string& message) {
    std::string data;
    if (message.empty()) data = "\r\n";
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        size_t next = end == std::string::npos ? message.size() : end + 1;
        if (end == std::string::npos) end = message.size();
        else if (end > start && message[end - 1] == '\r') end--;
        if (message[start] == '.') data += '.';
        data.append(message, start, end - start);
        data += "\r\n";
        start = next;
    }
    data += ".\r\n";
    return data;
}

} // namespace

Cell pop_read(const std::string& url) {
    NetworkDeadline deadline;
    UrlRecord u;
    if (!parse_url(url, &u) || !u.has_user || u.user.empty()) return make_none();
    Connection c(socket_connect(u.host, u.port ? u.port : pop_port));
    if (c.socket < 0) return make_none();
    SocketReader in(c.socket);
    std::string line;
    if (in.read_line(&line, net::reply_line_size) < 0 || !pop_ok(line)) return make_none();
    if (!pop_command(in, c.socket, "USER " + u.user, pop_credential_buffer) ||
        !pop_command(in, c.socket, "PASS " + u.pass, pop_credential_buffer) ||
        !pop_command(in, c.socket, "STAT", pop_command_buffer, &line)) {
        return make_none();
    }
    int64_t count = std::strtoll(line.c_str() + 3, nullptr, 10);
    if (count < 0) count = 0;
    if (count > pop_message_limit) count = pop_message_limit;
    Cell block = make_block(count + 1);
    std::string message;
    int64_t total = 0;
    for (int64_t i = 1; i <= count; i++) {
        if (!pop_command(in, c.socket, "RETR " + std::to_string(i))) continue;
        // A message cut off by a failed connection is not a message.
        if (!pop_message(in, &message, &total)) return make_none();
        series_append_cell(block.series, make_string(message.data(), message.size()));
    }
    pop_command(in, c.socket, "QUIT");
    return block;
}

Cell imap_read(const std::string& url) {
    NetworkDeadline deadline;
    UrlRecord u;
    if (!parse_url(url, &u) || !u.has_user || u.user.empty()) return make_none();
    size_t name_start = u.path.find_first_not_of('/');
    std::string mailbox = name_start == std::string::npos ? "INBOX" : u.path.substr(name_start);
    std::string user, pass, box;
    if (!imap_quote(u.user, imap_credential_buffer, &user) || !imap_quote(u.pass, imap_credential_buffer, &pass) ||
        !imap_quote(mailbox, imap_mailbox_buffer, &box)) {
        return make_none();
    }
    Connection c(socket_connect(u.host, u.port ? u.port : imap_port));
    if (c.socket < 0) return make_none();
    SocketReader in(c.socket);
    std::string line;
    if (in.read_line(&line, net::long_line_size) < 0 || line.find("OK") == std::string::npos) {
        return make_none();
    }
    if (!imap_send(c.socket, "a1 LOGIN " + user + " " + pass) || !imap_wait(in, "a1") ||
        !imap_send(c.socket, "a2 SELECT " + box) || !imap_wait(in, "a2") ||
        !imap_send(c.socket, "a3 FETCH 1:* BODY.PEEK[]")) {
        return make_none();
    }
    Cell block = make_block(16);
    std::string literal;
    int64_t total = 0; // bytes of the FETCH responses, held to what a series holds
    for (;;) {
        // A connection that ends before the tagged completion is a failure.
        size_t received = 0;
        if (in.read_line(&line, net::long_line_size, &received) < 0) return make_none();
        total += static_cast<int64_t>(received);
        if (total > network_body_limit()) return make_none();
        if (tagged(line, "a3")) break;
        int64_t size = literal_size(line);
        if (size <= 0) continue;
        total += size;
        if (total > network_body_limit()) return make_none();
        if (!imap_literal(in, size, &literal)) return make_none();
        series_append_cell(block.series, make_string(literal.data(), literal.size()));
        if (in.read_line(&line, net::long_line_size, &received) < 0) return make_none();
        total += static_cast<int64_t>(received);
    }
    imap_send(c.socket, "a4 LOGOUT");
    return block;
}

int smtp_open(const std::string& host, int64_t port, const std::string& user, const std::string& pass) {
    NetworkDeadline deadline;
    if (host.empty() || port <= 0) return -1;
    int socket = socket_connect(host, port);
    if (socket < 0) return -1;
    std::string name;
    if (!local_host_name(&name)) name = "localhost";
    bool ok = net::read_reply_loose(socket) == 220 &&
              (smtp_command(socket, "EHLO " + name, smtp_greeting_buffer) == 250 ||
               smtp_command(socket, "HELO " + name, smtp_greeting_buffer) == 250);
    if (ok && !user.empty() && !pass.empty()) ok = smtp_authenticate(socket, user, pass);
    if (!ok) {
        socket_close(socket);
        return -1;
    }
    return socket;
}

bool smtp_send(int socket, const std::string& sender, const std::vector<std::string>& recipients,
               const std::string& message) {
    NetworkDeadline deadline;
    if (socket < 0) return false;
    if (!accepted(smtp_command(socket, "MAIL FROM:<" + sender + ">", smtp_address_buffer))) return false;
    for (const std::string& to : recipients) {
        if (to.empty()) continue;
        if (!accepted(smtp_command(socket, "RCPT TO:<" + to + ">", smtp_address_buffer))) return false;
    }
    if (smtp_command(socket, "DATA", smtp_command_buffer) != 354) return false;
    if (!socket_send_text(socket, smtp_data(message))) return false;
    return net::read_reply_loose(socket) == 250;
}

void smtp_close(int socket) {
    NetworkDeadline deadline;
    if (socket < 0) return;
    smtp_command(socket, "QUIT", smtp_command_buffer);
    socket_close(socket);
}

} // namespace tovan
