/*
 * Sends one-line commands over a socket and collects the numbered replies. command chains
 * send_line to read_reply, while both reply readers charge each line they read to a ReplyBudget of
 * their own, so the limits hold per reply. No state is kept between calls.
 */
#include "io/NetReply.h"

#include <cstdlib>

#include "platform/Socket.h"

namespace tovan::net {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// atoi stops at the first non-digit, so "250-first" gives 250. A line without a leading number
// gives 0, which stays distinct from the -1 of a failed read.
int code_of(const std::string& line) { return std::atoi(line.c_str()); }

bool continued(const std::string& line) { return line.size() >= 4 && line[3] == '-'; }

} // namespace

bool single_line(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool fits(std::string_view text, size_t buffer) { return text.size() < buffer; }

bool send_line(int socket, std::string_view text, size_t buffer) {
    std::string line(text);
    line += "\r\n";
    // The check runs on text because line already holds its own CR LF. With a buffer of 1024, text
    // may have at most 1021 characters.
    if (!single_line(text) || !fits(line, buffer)) return false;
    return socket_send_text(socket, line);
}

int read_reply(int socket, std::string* first_line) {
    ReplyBudget budget;
    std::string line;
    size_t received = 0;
    if (socket_read_line(socket, &line, reply_line_size, &received) < 0 || !budget.take(received)) return -1;
    if (first_line) *first_line = line;
    int code = code_of(line);
    if (!continued(line)) return code;
    std::string prefix = line.substr(0, 3);
    for (;;) {
        std::string next;
        if (socket_read_line(socket, &next, reply_line_size, &received) < 0 || !budget.take(received)) return -1;
        // After "250-first", neither "250-next" nor a bare "250" ends the reply; "250 last" does.
        if (next.size() >= 4 && next.compare(0, 3, prefix) == 0 && next[3] == ' ') return code;
    }
}

int read_reply_loose(int socket) {
    ReplyBudget budget;
    std::string line;
    size_t received = 0;
    if (socket_read_line(socket, &line, reply_line_size, &received) < 0 || !budget.take(received)) return -1;
    int code = code_of(line);
    while (continued(line)) {
        if (socket_read_line(socket, &line, reply_line_size, &received) < 0 || !budget.take(received)) return -1;
    }
    return code;
}

int command(int socket, std::string_view text, size_t buffer, std::string* first_line) {
    if (!send_line(socket, text, buffer)) return -1;
    return read_reply(socket, first_line);
}

bool contains_folded(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    // An empty part matches at once, even in an empty text.
    for (size_t i = 0; i + part.size() <= text.size(); i++) {
        if (starts_with_folded(text.substr(i), part)) return true;
    }
    return false;
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        if (fold(text[i]) != fold(prefix[i])) return false;
    }
    return true;
}

} // namespace tovan::net
