// Line-oriented command and reply handling shared by the FTP and mail
// clients: numbered replies ("220 ready", "250-first" ... "250 last"),
// commands sent with their CR LF, and the checks that keep a command to one
// line and to the buffer it is formatted into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovan::net {

// Reply lines of FTP and SMTP and POP status lines keep at most 1023
// characters; POP message lines and IMAP lines at most 8191.
constexpr size_t reply_line_size = 1024;
constexpr size_t long_line_size = 8192;
// A reply (its first line and every continuation line) or a run of status
// lines that ends with more lines or bytes than these has failed: no server
// needs them, and a hostile one could go on for ever.
constexpr size_t reply_line_limit = 1000;
constexpr size_t reply_byte_limit = 256 * 1024;

// Counts the lines and bytes of one reply against the limits above.
class ReplyBudget {
public:
    // False once the line just read (of `received` bytes) passes a limit.
    bool take(size_t received) {
        m_lines++;
        m_bytes += received;
        return m_lines <= reply_line_limit && m_bytes <= reply_byte_limit;
    }

private:
    size_t m_lines = 0;
    size_t m_bytes = 0;
};

// A text that can travel inside one command: no carriage return, line feed
// or NUL that would end the command early or smuggle in another.
bool single_line(std::string_view text);
// True when text and its terminating NUL fit a buffer of `buffer` bytes.
bool fits(std::string_view text, size_t buffer);

// Sends text + CR LF when it is a single line and, with its CR LF, fits a
// command buffer of `buffer` bytes; false (nothing sent) otherwise.
bool send_line(int socket, std::string_view text, size_t buffer);

// Reads a numbered reply and returns its code (-1 when the connection ends
// first or the reply passes the reply limits). A first line of fewer than 4
// characters, or whose fourth character is not "-", is the whole reply;
// otherwise lines are read up to one that starts with the same code followed
// by a space. The first line is stored in `first_line` when given.
int read_reply(int socket, std::string* first_line = nullptr);
// The looser reply reading of mail servers: lines are read up to the first
// one shorter than 4 characters or whose fourth character is not "-",
// whatever its code. The code is the first line's.
int read_reply_loose(int socket);

// send_line, then read_reply; -1 when the command could not be sent.
int command(int socket, std::string_view text, size_t buffer, std::string* first_line = nullptr);

// ASCII case-insensitive search and prefix test.
bool contains_folded(std::string_view text, std::string_view part);
bool starts_with_folded(std::string_view text, std::string_view prefix);

} // namespace tovan::net
