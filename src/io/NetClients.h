// The network clients behind read, write and dir? of URLs and behind the SMTP
// port: HTTP(S), DNS, FTP, POP3, IMAP and SMTP. Every client is synchronous
// and never raises: a failure gives none (false for the FTP directory test,
// -1 or false for the SMTP steps) and the calling native decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Cell.h"

namespace tovan {

// HTTP or HTTPS GET of the URL text: the body as a string!, or none.
Cell http_get(const std::string& url);
// "dns://host": the host's first numeric address; "dns://": the local host name.
Cell dns_read(const std::string& url);
// FTP retrieval or listing of an "ftp://" URL (the read refinements /binary and /lines).
Cell ftp_read(const std::string& url, bool binary, bool lines);
// FTP store (or append): the URL text as a string! on success, else none.
Cell ftp_write(const std::string& url, const uint8_t* data, size_t n, bool append);
// FTP directory test.
bool ftp_dir(const std::string& url);
// POP3 and IMAP retrieval: a block of message strings, or none.
Cell pop_read(const std::string& url);
Cell imap_read(const std::string& url);

// SMTP: connect, greet and authenticate (user and pass may be empty); the
// connected socket, or -1.
int smtp_open(const std::string& host, int64_t port, const std::string& user, const std::string& pass);
// One message to its recipients over an open connection.
bool smtp_send(int socket, const std::string& sender, const std::vector<std::string>& recipients,
               const std::string& message);
// "QUIT", then close.
void smtp_close(int socket);

} // namespace tovan
