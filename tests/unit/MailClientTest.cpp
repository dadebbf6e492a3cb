// The mail clients against scripted servers: POP3 and IMAP retrieval (the
// commands sent, dot-unstuffing, literals, quoting, the INBOX default) and
// SMTP sending (EHLO or HELO, AUTH PLAIN or LOGIN, dot-stuffing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "FakeServer.h"
#include "io/Files.h"
#include "core/Series.h"
#include "io/NetClients.h"
#include "text/Molder.h"

namespace tovan {
namespace {

using test::FakeServer;
using test::one_connection;
using test::Peer;
using Lines = std::vector<std::string>;

// The name the tests expect after EHLO and HELO. The buffer starts zeroed and gethostname is told
// it is one byte shorter, so the last byte stays zero even when a long name is cut without a
// terminator. A failed call or an empty name gives "localhost".
std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

// The strings of a block of messages.
Lines texts_of(const Cell& block) {
    // A result of another type becomes a one-line list holding its molded text, so a comparison
    // fails with the value in its message instead of reading a series that is not there.
    if (block.type != Type::Block) return {"not a block: " + mold_text(block)};
    Lines texts;
    // Counts from 0 and ignores the block's own index, so the whole series is compared.
    for (int64_t i = 0; i < block.series->length; i++)
        texts.push_back(text_from_index(*block.series->at(i)));
    return texts;
}

// ---- POP3

// Serves a mailbox; each message is sent as given (already dot-stuffed); a
// message "-ERR" answers its RETR with an error.
void serve_pop(Peer& c, const Lines& mailbox, Lines* log) {
    // The greeting goes out before anything is read, because in POP3 the server speaks first.
    c.send("+OK POP3 ready\r\n");
    std::string line;
    while (c.read_line(&line)) {
        // Logged before it is answered, so refused commands and the final QUIT are in the log too.
        log->push_back(line);
        if (line == "STAT") {
            c.send("+OK " + std::to_string(mailbox.size()) + " 1234\r\n");
        } else if (line.compare(0, 5, "RETR ") == 0) {
            // POP3 numbers messages from 1, hence the range check and the `n - 1`: with three
            // messages, "RETR 3" reads mailbox[2] and "RETR 4" gets the error. The closing ".\r\n"
            // is glued straight onto the message, so an entry must end in CR LF or the dot would
            // not stand on a line of its own.
            size_t n = std::stoul(line.substr(5));
            if (n < 1 || n > mailbox.size() || mailbox[n - 1] == "-ERR") c.send("-ERR no such message\r\n");
            else c.send("+OK message follows\r\n" + mailbox[n - 1] + ".\r\n");
        } else if (line == "QUIT") {
            c.send("+OK bye\r\n");
            return;
        } else {
            // USER and PASS land here, so this server accepts whatever login it is given.
            c.send("+OK\r\n");
        }
    }
}

TEST(PopClient, EmptyMailboxGivesAnEmptyBlock) {
    Lines log;
    // The handler writes to `log` by reference while pop_read runs, so each test joins the server
    // before it looks at the log.
    FakeServer server(one_connection([&](Peer& c) { serve_pop(c, {}, &log); }));
    Cell result = pop_read("pop://alice:pw@" + server.authority());
    server.join();
    EXPECT_EQ(texts_of(result), Lines{});
    EXPECT_EQ(log, (Lines{"USER alice", "PASS pw", "STAT", "QUIT"}));
}

TEST(PopClient, RetrievesMessagesDotUnstuffedAndSkipsFailures) {
    Lines log;
    // On the wire ".." stands for a line holding "." and "..dots" for ".dots". The client also
    // turns CR LF into a line feed and drops the last line end, so "x\r\n" comes back as "x".
    Lines mailbox = {"Subject: one\r\n\r\n..\r\n..dots\r\nend\r\n", "-ERR", "x\r\n"};
    FakeServer server(one_connection([&](Peer& c) { serve_pop(c, mailbox, &log); }));
    Cell result = pop_read("pop://alice:pw@" + server.authority() + "/");
    server.join();
    // Two texts from three messages: the refused one leaves no gap or placeholder, and the log
    // shows that RETR 3 was still sent after it.
    EXPECT_EQ(texts_of(result), (Lines{"Subject: one\n\n.\n.dots\nend", "x"}));
    EXPECT_EQ(log, (Lines{"USER alice", "PASS pw", "STAT", "RETR 1", "RETR 2", "RETR 3", "QUIT"}));
}

TEST(PopClient, NeedsAUserAndAnAcceptedLogin) {
    // No user information: nothing is contacted.
    EXPECT_EQ(mold_text(pop_read("pop://127.0.0.1:1/")), "none");
    // A password with an empty user name counts as no user.
    EXPECT_EQ(mold_text(pop_read("pop://:pw@127.0.0.1:1/")), "none");
    Lines log;
    FakeServer server(one_connection([&](Peer& c) {
        c.send("+OK ready\r\n");
        std::string line;
        while (c.read_line(&line)) {
            log.push_back(line);
            // PASS alone is refused. This handler has no QUIT case, so it ends when read_line
            // fails, and the join below depends on the client closing its connection.
            c.send(line.compare(0, 4, "PASS") == 0 ? "-ERR wrong\r\n" : "+OK\r\n");
        }
    }));
    Cell result = pop_read("pop://alice:bad@" + server.authority());
    server.join();
    EXPECT_EQ(mold_text(result), "none");
    // After the refusal the client sends neither STAT nor QUIT.
    EXPECT_EQ(log, (Lines{"USER alice", "PASS bad"}));
}

// ---- IMAP

// Answers LOGIN (when `login_ok`) and SELECT, then sends each message as a
// FETCH literal.
void serve_imap(Peer& c, const Lines& mailbox, bool login_ok, Lines* log) {
    c.send("* OK IMAP4rev1 ready\r\n");
    std::string line;
    while (c.read_line(&line)) {
        log->push_back(line);
        // The reply must carry the tag of its command, so "a2 SELECT ..." is answered with "a2
        // OK". The tag is taken from the line rather than counted here.
        std::string tag = line.substr(0, line.find(' '));
        if (line.find(" LOGIN ") != std::string::npos) {
            // The spaces around the command names in these searches keep LOGIN from matching
            // inside a longer word; LOGOUT has no arguments, so it is searched without a trailing
            // space.
            c.send(login_ok ? tag + " OK logged in\r\n" : tag + " NO [AUTHENTICATIONFAILED] bad\r\n");
        } else if (line.find(" SELECT ") != std::string::npos) {
            c.send("* " + std::to_string(mailbox.size()) + " EXISTS\r\n" + tag + " OK [READ-WRITE] selected\r\n");
        } else if (line.find(" FETCH ") != std::string::npos) {
            for (size_t i = 0; i < mailbox.size(); i++) {
                // The number in braces is the exact byte count of the literal that starts after
                // the CR LF. The text " FLAGS (\\Recent))" follows the literal directly, so a
                // client has to count bytes and then go on parsing the same response.
                c.send("* " + std::to_string(i + 1) + " FETCH (BODY[] {" + std::to_string(mailbox[i].size()) + "}\r\n" +
                       mailbox[i] + " FLAGS (\\Recent))\r\n");
            }
            c.send(tag + " OK fetched\r\n");
        } else if (line.find(" LOGOUT") != std::string::npos) {
            c.send("* BYE\r\n" + tag + " OK\r\n");
            return;
        } else {
            c.send(tag + " BAD\r\n");
        }
    }
}

TEST(ImapClient, FetchesLiteralsFromInboxByDefault) {
    Lines log;
    // The literals hold lines that would end the fetch if read as lines.
    Lines mailbox = {"Subject: a\r\n\r\na3 OK not the end\r\n", "{5}\r\nx"};
    // The lines in the mailbox imitate protocol text: "a3 OK" carries the tag the FETCH itself
    // will have, and "{5}" looks like the start of a literal. The second message is 6 bytes long
    // and is announced as {6}.
    FakeServer server(one_connection([&](Peer& c) { serve_imap(c, mailbox, true, &log); }));
    Cell result = imap_read("imap://alice:pw@" + server.authority());
    server.join();
    // Compared with the mailbox unchanged: unlike the POP3 texts, these keep their CR LF and their
    // last line end.
    EXPECT_EQ(texts_of(result), mailbox);
    EXPECT_EQ(log, (Lines{"a1 LOGIN \"alice\" \"pw\"", "a2 SELECT \"INBOX\"", "a3 FETCH 1:* BODY.PEEK[]", "a4 LOGOUT"}));
}

TEST(ImapClient, QuotesCredentialsAndMailbox) {
    Lines log;
    FakeServer server(one_connection([&](Peer& c) { serve_imap(c, {}, true, &log); }));
    // The escapes are decoded first: %22 is a quote, %5C a backslash and %20 a space. Both leading
    // slashes of the path are dropped, while the one between "Work" and "Old Mail" belongs to the
    // mailbox name.
    Cell result = imap_read("imap://a%22b:p%5Cw@" + server.authority() + "//Work/Old%20Mail");
    server.join();
    EXPECT_EQ(texts_of(result), Lines{});
    // Stops the test here if commands are lacking, since the next lines index into the log.
    ASSERT_GE(log.size(), 2u);
    // Inside an IMAP quoted string a quote and a backslash each take a backslash in front, so a"b
    // is sent as a\"b.
    EXPECT_EQ(log[0], "a1 LOGIN \"a\\\"b\" \"p\\\\w\"");
    EXPECT_EQ(log[1], "a2 SELECT \"Work/Old Mail\"");
}

TEST(ImapClient, FailedLoginOrLineBreaksGiveNone) {
    Lines log;
    FakeServer server(one_connection([&](Peer& c) { serve_imap(c, {"m"}, false, &log); }));
    Cell result = imap_read("imap://alice:pw@" + server.authority());
    server.join();
    EXPECT_EQ(mold_text(result), "none");
    // No LOGOUT follows a refused login.
    EXPECT_EQ(log, (Lines{"a1 LOGIN \"alice\" \"pw\""}));

    // A mailbox name holding CR LF would smuggle in a command of its own.
    log.clear();
    // This server accepts the login, so the "none" below must come from the mailbox name.
    FakeServer second(one_connection([&](Peer& c) { serve_imap(c, {"m"}, true, &log); }));
    result = imap_read("imap://alice:pw@" + second.authority() + "/INBOX%0D%0Ax1%20DELETE%20INBOX");
    second.join();
    EXPECT_EQ(mold_text(result), "none");
    for (const std::string& command : log)
        EXPECT_EQ(command.find("DELETE"), std::string::npos) << command;
}

// ---- SMTP

struct SmtpServer {
    bool ehlo = true;       // false: EHLO is refused, HELO must serve
    bool auth_plain = true; // false: AUTH PLAIN is refused, AUTH LOGIN must serve
    bool password_ok = true; // false: AUTH LOGIN refuses the password
    // Every line read outside DATA, including the two answers to AUTH LOGIN.
    Lines commands;
    // Kept as received, with the added dots still in place, so the tests can check the stuffing
    // itself.
    Lines data; // the lines between DATA and the lone "."
};

void serve_smtp(Peer& c, SmtpServer* s) {
    // A hyphen after the code marks a line with more to follow, so the client must read on to "220
    // ready" before it sends anything.
    c.send("220-smtp.example.test\r\n220 ready\r\n");
    std::string line;
    bool login = false;
    int login_step = 0;
    while (c.read_line(&line)) {
        s->commands.push_back(line);
        // Tested before the command names, because the two lines after AUTH LOGIN are answers and
        // not commands. The first gets the second prompt and leaves `login` set (1 < 2); the
        // second gets the verdict and clears it.
        if (login) {
            if (++login_step == 1) c.send("334 UGFzc3dvcmQ6\r\n");
            else c.send(s->password_ok ? "235 accepted\r\n" : "535 authentication failed\r\n");
            login = login_step < 2;
        } else if (line.compare(0, 5, "EHLO ") == 0) {
            c.send(s->ehlo ? "250-hello\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n" : "502 no\r\n");
        } else if (line.compare(0, 5, "HELO ") == 0) {
            c.send("250 hello\r\n");
        } else if (line.compare(0, 11, "AUTH PLAIN ") == 0) {
            c.send(s->auth_plain ? "235 accepted\r\n" : "504 not that\r\n");
        } else if (line == "AUTH LOGIN") {
            login = true;
            c.send("334 VXNlcm5hbWU6\r\n");
        } else if (line.compare(0, 10, "MAIL FROM:") == 0 || line.compare(0, 8, "RCPT TO:") == 0) {
            c.send("250 ok\r\n");
        } else if (line == "DATA") {
            c.send("354 go on\r\n");
            // Reads the message with the same `line` variable and without logging commands. A
            // stuffed ".." is not equal to ".", so it is stored as data instead of ending the
            // message.
            while (c.read_line(&line) && line != ".")
                s->data.push_back(line);
            c.send("250 queued\r\n");
        } else if (line == "QUIT") {
            c.send("221 bye\r\n");
            return;
        } else {
            c.send("500 what\r\n");
        }
    }
}

TEST(SmtpClient, EhloAuthPlainAndDotStuffing) {
    SmtpServer s;
    FakeServer server(one_connection([&](Peer& c) { serve_smtp(c, &s); }));
    int socket = smtp_open("127.0.0.1", server.port(), "alice", "s3cret");
    ASSERT_GE(socket, 0);
    // The empty recipient is skipped: two RCPT TO lines are expected for three entries. The
    // message mixes CR LF with bare line feeds and lacks a final line end.
    EXPECT_TRUE(smtp_send(socket, "alice@example.test", {"bob@example.test", "", "carl@example.test"},
                          "Subject: hi\r\n\r\n.hidden\n..two\n.\nlast"));
    smtp_close(socket);
    server.join();
    EXPECT_EQ(s.commands, (Lines{"EHLO " + host_name(), "AUTH PLAIN AGFsaWNlAHMzY3JldA==", "MAIL FROM:<alice@example.test>",
                                 "RCPT TO:<bob@example.test>", "RCPT TO:<carl@example.test>", "DATA", "QUIT"}));
    // A line starting with a dot gains one more, so "." travels as ".." and "..two" as "...two".
    // The unfinished "last" still arrives as a full line.
    EXPECT_EQ(s.data, (Lines{"Subject: hi", "", "..hidden", "...two", "..", "last"}));
}

TEST(SmtpClient, HeloAndAuthLoginWhenRefused) {
    SmtpServer s;
    s.ehlo = false;
    s.auth_plain = false;
    FakeServer server(one_connection([&](Peer& c) { serve_smtp(c, &s); }));
    int socket = smtp_open("127.0.0.1", server.port(), "alice", "s3cret");
    ASSERT_GE(socket, 0);
    // The send succeeds after both fallbacks, which take place on the one connection that
    // smtp_open returns.
    EXPECT_TRUE(smtp_send(socket, "a@example.test", {"b@example.test"}, ""));
    smtp_close(socket);
    server.join();
    std::string name = host_name();
    // AUTH PLAIN is tried first even though the HELO reply lists no methods; AUTH LOGIN follows
    // its refusal.
    EXPECT_EQ(s.commands, (Lines{"EHLO " + name, "HELO " + name, "AUTH PLAIN AGFsaWNlAHMzY3JldA==", "AUTH LOGIN",
                                 "YWxpY2U=", "czNjcmV0", "MAIL FROM:<a@example.test>", "RCPT TO:<b@example.test>",
                                 "DATA", "QUIT"}));
    // An empty message is one empty line.
    EXPECT_EQ(s.data, Lines{""});
}

TEST(SmtpClient, RefusedAuthenticationFailsTheOpen) {
    SmtpServer s;
    s.auth_plain = false;
    s.password_ok = false;
    FakeServer server(one_connection([&](Peer& c) { serve_smtp(c, &s); }));
    EXPECT_EQ(smtp_open("127.0.0.1", server.port(), "alice", "wrong"), -1);
    server.join();
    // The answer to the second prompt is the last line the server reads, so no QUIT is sent after
    // the refusal. serve_smtp then ends when the client closes the socket.
    EXPECT_EQ(s.commands.back(), "d3Jvbmc=");
}

TEST(SmtpClient, NoCredentialsNoAuthAndLineBreaksRefused) {
    SmtpServer s;
    FakeServer server(one_connection([&](Peer& c) { serve_smtp(c, &s); }));
    int socket = smtp_open("127.0.0.1", server.port(), "", "");
    ASSERT_GE(socket, 0);
    // The injected recipient must never reach the server.
    EXPECT_FALSE(smtp_send(socket, "a@example.test>\r\nRCPT TO:<evil@example.test", {"b@example.test"}, "x"));
    // The refused send leaves the connection usable. The log below holds one MAIL FROM, so the
    // first call sent nothing at all.
    EXPECT_TRUE(smtp_send(socket, "a@example.test", {"b@example.test"}, "x\n"));
    smtp_close(socket);
    server.join();
    EXPECT_EQ(s.commands, (Lines{"EHLO " + host_name(), "MAIL FROM:<a@example.test>", "RCPT TO:<b@example.test>",
                                 "DATA", "QUIT"}));
    // A final line feed ends the last line and does not add an empty one.
    EXPECT_EQ(s.data, Lines{"x"});
    // An empty host or a port of 0 is reported as -1, like a failed login.
    EXPECT_EQ(smtp_open("", 25, "", ""), -1);
    EXPECT_EQ(smtp_open("127.0.0.1", 0, "", ""), -1);
}

} // namespace
} // namespace tovan
