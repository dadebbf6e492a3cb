// The FTP client: anonymous or named login, passive data connections (PASV,
// then EPSV), retrieval, listings (MLSD, then LIST), store and append, and
// the directory test.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Series.h"
#include "io/Files.h"
#include "io/NetClients.h"
#include "io/NetReply.h"
#include "io/Url.h"
#include "platform/Memory.h"
#include "platform/Socket.h"

namespace tovan {

namespace {

constexpr int64_t default_port = 21;
constexpr size_t credential_buffer = 1600; // "USER %s" and "PASS %s"
constexpr size_t command_buffer = 2300;
constexpr size_t data_block = 8192;
constexpr size_t listing_line_limit = 2047;
constexpr size_t listing_field_limit = 32;

// The control connection; closed when the session ends.
struct Session {
    int control = -1;
    std::string peer; // numeric address of the server: every data connection goes there

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { close(); }
    void close() {
        socket_close(control);
        control = -1;
    }
    int command(const std::string& text, std::string* first_line = nullptr) const {
        return net::command(control, text, command_buffer, first_line);
    }
};

bool logged_in_code(int code) { return code == 200 || code == 202 || code == 230; }

bool login(Session& s, const UrlRecord& url) {
    s.control = socket_connect(url.host, url.port ? url.port : default_port);
    if (s.control < 0) return false;
    s.peer = socket_peer_address(s.control);
    if (s.peer.empty()) s.peer = url.host;
    if (net::read_reply(s.control) != 220) {
        s.close();
        return false;
    }
    std::string user = "USER " + (url.has_user && !url.user.empty() ? url.user : std::string("anonymous"));
    int code = net::fits(user, credential_buffer) ? s.command(user) : -1;
    if (code == 331) {
        std::string pass = "PASS " + (url.has_user && !url.pass.empty() ? url.pass : std::string("guestuser@"));
        code = net::fits(pass, credential_buffer) ? s.command(pass) : -1;
    }
    if (logged_in_code(code)) return true;
    s.close();
    return false;
}

// Reads a decimal number with an optional sign, as far as its digits go;
// the value saturates instead of overflowing.
int64_t number_at(const std::string& text, size_t* pos) {
    size_t i = *pos;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        if (value < 1000000000) value = value * 10 + (text[i] - '0');
    }
    *pos = digits ? i : std::string::npos;
    return negative ? -value : value;
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the data socket, or -1.
// Only the port is taken: the data connection goes to the control
// connection's host, so a reply cannot send it to another machine.
int connect_pasv(const std::string& reply, const std::string& host) {
    size_t pos = reply.find('(');
    if (pos == std::string::npos) return -1;
    pos++;
    int64_t n[6];
    for (int i = 0; i < 6; i++) {
        if (i > 0) {
            if (pos >= reply.size() || reply[pos] != ',') return -1;
            pos++;
        }
        n[i] = number_at(reply, &pos);
        if (pos == std::string::npos) return -1;
    }
    if (n[4] < 0 || n[4] > 255 || n[5] < 0 || n[5] > 255) return -1;
    return socket_connect(host, n[4] * 256 + n[5]);
}

// "229 Entering Extended Passive Mode (|||port|)": the port after the third
// delimiter, on the control connection's host.
int connect_epsv(const std::string& reply, const std::string& host) {
    size_t pos = reply.find('(');
    if (pos == std::string::npos || pos + 1 >= reply.size()) return -1;
    char delimiter = reply[pos + 1];
    int seen = 0;
    for (pos++; pos < reply.size() && seen < 3; pos++) {
        if (reply[pos] == delimiter) seen++;
    }
    if (seen < 3) return -1;
    int64_t port = number_at(reply, &pos);
    if (pos == std::string::npos || port <= 0) return -1;
    return socket_connect(host, port);
}

int open_passive(const Session& s) {
    std::string reply;
    if (s.command("PASV", &reply) == 227) {
        int data = connect_pasv(reply, s.peer);
        if (data >= 0) return data;
    }
    if (s.command("EPSV", &reply) == 229) return connect_epsv(reply, s.peer);
    return -1;
}

bool final_reply_ok(const Session& s) {
    int code = net::read_reply(s.control);
    return code == 226 || code == 250;
}

// Runs a command whose answer arrives on a data connection. More data than a
// series holds fails the transfer.
bool transfer(const Session& s, const std::string& command, std::string* data) {
    data->clear();
    int socket = open_passive(s);
    if (socket < 0) return false;
    int code = s.command(command);
    if (code != 125 && code != 150) {
        socket_close(socket);
        return false;
    }
    bool complete = true;
    std::vector<char> block(data_block);
    for (;;) {
        int64_t n = socket_receive(socket, block.data(), block.size());
        if (n == 0) break;
        if (n < 0) {
            // A broken or stalled data connection loses data: the transfer fails
            // even if the server reports success.
            complete = false;
            break;
        }
        if (static_cast<int64_t>(data->size()) + n > network_body_limit()) {
            complete = false;
            break;
        }
        data->append(block.data(), static_cast<size_t>(n));
    }
    socket_close(socket);
    return final_reply_ok(s) && complete;
}

bool is_field_space(char c) { return c == ' ' || c == '\t'; }

// One listing line: its name and whether it names a directory; false for a
// line that names nothing.
bool listing_entry(const std::string& line, std::string* name, bool* directory) {
    if (line.find(';') != std::string::npos) {
        // Machine listing: "type=dir;size=0; name".
        size_t sep = line.find("; ");
        if (sep == std::string::npos) return false;
        *name = line.substr(sep + 2);
        *directory = net::contains_folded(line, "type=dir");
        return !name->empty();
    }
    // "drwxr-xr-x 2 owner group 4096 Jan 1 12:00 name with spaces"
    std::vector<std::string> fields;
    size_t i = 0;
    while (fields.size() < listing_field_limit) {
        while (i < line.size() && is_field_space(line[i]))
            i++;
        if (i >= line.size()) break;
        size_t start = i;
        while (i < line.size() && !is_field_space(line[i]))
            i++;
        fields.push_back(line.substr(start, i - start));
    }
    if (fields.size() < 9) return false;
    char kind = line[0];
    if (kind != 'd' && kind != 'l' && kind != '-') return false;
    name->clear();
    for (size_t f = 8; f < fields.size(); f++) {
        if (f > 8) *name += ' ';
        *name += fields[f];
    }
    *directory = kind == 'd';
    return true;
}

Cell parse_listing(const std::string& data) {
    Cell block = make_block(16);
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.size() > listing_line_limit) continue;
        if (line.compare(0, 6, "total ") == 0) continue;
        std::string name;
        bool directory = false;
        if (!listing_entry(line, &name, &directory)) continue;
        if (name == "." || name == "..") continue;
        if (directory && name.back() != '/') name += '/';
        series_append_cell(block.series, make_string(name.data(), name.size(), Type::File));
    }
    return block;
}

// The names under a path ("." when the path is empty): MLSD, else LIST.
bool list(const Session& s, const std::string& path, Cell* out) {
    s.command("TYPE A");
    std::string target = path.empty() ? "." : path;
    std::string data;
    if (!transfer(s, "MLSD " + target, &data) && !transfer(s, "LIST " + target, &data)) return false;
    *out = parse_listing(data);
    return true;
}

} // namespace

Cell ftp_read(const std::string& url, bool binary, bool lines) {
    NetworkDeadline deadline;
    UrlRecord u;
    if (!parse_url(url, &u)) return make_none();
    Session s;
    if (!login(s, u)) return make_none();
    Cell out = make_none();
    if (u.path.empty() || u.path.back() == '/') {
        if (!list(s, u.path, &out)) return make_none();
        return out;
    }
    s.command("TYPE I");
    std::string data;
    if (transfer(s, "RETR " + u.path, &data)) {
        s.close();
        if (binary) return make_binary(data.data(), data.size());
        if (lines) return split_lines(data.data(), data.size());
        return make_string(data.data(), data.size());
    }
    // Not a file: perhaps a directory named without its slash.
    if (s.command("CWD " + u.path) == 250 && list(s, ".", &out)) return out;
    return make_none();
}

Cell ftp_write(const std::string& url, const uint8_t* data, size_t n, bool append) {
    NetworkDeadline deadline;
    UrlRecord u;
    if (!parse_url(url, &u) || u.path.empty()) return make_none();
    Session s;
    if (!login(s, u)) return make_none();
    s.command("TYPE I");
    int socket = open_passive(s);
    if (socket < 0) return make_none();
    int code = s.command((append ? "APPE " : "STOR ") + u.path);
    if (code != 125 && code != 150) {
        socket_close(socket);
        return make_none();
    }
    bool sent = socket_send_all(socket, data, n);
    socket_close(socket);
    if (!final_reply_ok(s) || !sent) return make_none();
    return make_string(url.data(), url.size());
}

bool ftp_dir(const std::string& url) {
    NetworkDeadline deadline;
    UrlRecord u;
    if (!parse_url(url, &u)) return false;
    if (u.path.empty() || u.path == "/") return true;
    Session s;
    if (!login(s, u)) return false;
    return s.command("CWD " + u.path) == 250;
}

} // namespace tovan
