// Hostile servers cannot hold a read for ever or fill the memory: replies
// have a line and byte budget, every operation has an overall deadline (the
// tests lower it through TV2_NET_DEADLINE), bodies stop at the series size
// cap, and a passive-mode reply cannot send the data connection elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "FakeServer.h"
#include "io/NetClients.h"
#include "platform/Memory.h"
#include "platform/Socket.h"
#include "text/Molder.h"

namespace tovan {
namespace {

using test::FakeServer;
using test::Listener;
using test::one_connection;
using test::Peer;
using Clock = std::chrono::steady_clock;

// Sets the network deadline for the scope.
struct DeadlineSetting {
    explicit DeadlineSetting(const char* seconds) { setenv("TV2_NET_DEADLINE", seconds, 1); }
    ~DeadlineSetting() { unsetenv("TV2_NET_DEADLINE"); }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sends the text again and again until the client goes away.
void flood(Peer& p, const std::string& text) {
    while (p.send(text)) {
    }
}

// Sends one byte every 50 ms until the client goes away.
void trickle(Peer& p, char byte) {
    while (p.send(std::string(1, byte))) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A POP3 dialogue up to RETR 1, then whatever `body` sends.
std::function<void(Listener&)> pop_then(std::function<void(Peer&)> body) {
    return one_connection([body](Peer& p) {
        p.send("+OK ready\r\n");
        std::string line;
        while (p.read_line(&line)) {
            if (line == "STAT") p.send("+OK 1 10\r\n");
            else if (line == "RETR 1") {
                p.send("+OK message follows\r\n");
                body(p);
                return;
            } else p.send("+OK\r\n");
        }
    });
}

// An FTP dialogue whose RETR data comes from `data` on a passive connection
// opened at the control connection's address.
std::function<void(Listener&)> ftp_then(std::function<void(Peer&)> data) {
    return [data](Listener& l) {
        Peer c(l.accept_one());
        if (!c.valid()) return;
        c.send("220 ready\r\n");
        Listener passive;
        std::string line;
        while (c.read_line(&line)) {
            if (line == "PASV") {
                int port = passive.port();
                c.send("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                       std::to_string(port % 256) + ")\r\n");
            } else if (line.compare(0, 5, "RETR ") == 0) {
                c.send("150 opening\r\n");
                Peer d(passive.accept_one());
                data(d);
                d.close();
                c.send("226 done\r\n");
            } else if (line.compare(0, 5, "USER ") == 0) {
                c.send("230 logged in\r\n");
            } else {
                c.send("200 ok\r\n");
            }
        }
    };
}

// An IMAP dialogue up to the FETCH, then whatever `body` sends.
std::function<void(Listener&)> imap_then(std::function<void(Peer&)> body) {
    return one_connection([body](Peer& p) {
        p.send("* OK ready\r\n");
        std::string line;
        while (p.read_line(&line)) {
            std::string tag = line.substr(0, line.find(' '));
            if (tag == "a3") {
                body(p);
                return;
            }
            p.send(tag + " OK done\r\n");
        }
    });
}

// A server that talks without end: a reply that never finishes, a POP
// message line without its line feed, an IMAP login answered by endless
// untagged lines. Each read fails on the reply budget long before the
// deadline, without using memory.
TEST(NetLimits, EndlessRepliesFailOnTheirBudget) {
    struct Case {
        const char* name;
        std::function<void(Listener&)> server;
        std::function<Cell(const std::string&)> read;
    };
    const Case cases[] = {
        {"ftp 220- lines", one_connection([](Peer& p) { flood(p, "220-still greeting you\r\n"); }),
         [](const std::string& a) { return ftp_read("ftp://" + a + "/f", false, false); }},
        {"ftp endless line", one_connection([](Peer& p) { flood(p, "220 ready and so on and so on "); }),
         [](const std::string& a) { return ftp_read("ftp://" + a + "/f", false, false); }},
        {"pop endless line", pop_then([](Peer& p) { flood(p, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"); }),
         [](const std::string& a) { return pop_read("pop://u:p@" + a); }},
        {"imap untagged lines",
         one_connection([](Peer& p) {
             p.send("* OK ready\r\n");
             std::string line;
             if (p.read_line(&line)) flood(p, "* a line before the answer\r\n");
         }),
         [](const std::string& a) { return imap_read("imap://u:p@" + a); }},
    };
    DeadlineSetting deadline("30");
    for (const Case& c : cases) {
        FakeServer server(c.server);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(mold_text(c.read(server.authority())), "none") << c.name;
        EXPECT_LT(seconds_since(start), 10) << c.name;
    }
}

// A server that trickles bytes fast enough for every receive but never
// finishes is stopped by the deadline, for the socket clients and HTTP.
TEST(NetLimits, TricklingServersMeetTheDeadline) {
    struct Case {
        const char* name;
        std::function<void(Listener&)> server;
        std::function<Cell(const std::string&)> read;
    };
    const Case cases[] = {
        {"ftp greeting", one_connection([](Peer& p) { trickle(p, '2'); }),
         [](const std::string& a) { return ftp_read("ftp://" + a + "/f", false, false); }},
        {"ftp data", ftp_then([](Peer& d) { trickle(d, 'd'); }),
         [](const std::string& a) { return ftp_read("ftp://" + a + "/f", false, false); }},
        {"pop message", pop_then([](Peer& p) { trickle(p, '\n'); }),
         [](const std::string& a) { return pop_read("pop://u:p@" + a); }},
        {"http body", one_connection([](Peer& p) {
             std::string line;
             while (p.read_line(&line) && !line.empty()) {
             }
             p.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
             trickle(p, 'b');
         }),
         [](const std::string& a) { return http_get("http://" + a + "/"); }},
    };
    DeadlineSetting deadline("0.5");
    for (const Case& c : cases) {
        FakeServer server(c.server);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(mold_text(c.read(server.authority())), "none") << c.name;
        double took = seconds_since(start);
        EXPECT_GE(took, 0.4) << c.name;
        EXPECT_LT(took, 5) << c.name;
    }
}

// Bodies without end stop at the body limit (the series size cap, lowered
// here so the test stays quick) and the read gives none.
TEST(NetLimits, EndlessBodiesStopAtTheSeriesCap) {
    set_network_body_limit(int64_t(8) << 20);
    struct Restore {
        ~Restore() { set_network_body_limit(max_series_bytes); }
    } restore;
    const std::string block(1 << 16, 'x');
    std::string lines;
    for (int i = 0; i < 1024; i++) lines += std::string(62, 'm') + "\r\n";
    struct Case {
        const char* name;
        std::function<void(Listener&)> server;
        std::function<Cell(const std::string&)> read;
    };
    const Case cases[] = {
        {"ftp data", ftp_then([&](Peer& d) { flood(d, block); }),
         [](const std::string& a) { return ftp_read("ftp://" + a + "/f", true, false); }},
        {"pop message", pop_then([&](Peer& p) { flood(p, lines); }),
         [](const std::string& a) { return pop_read("pop://u:p@" + a); }},
        {"imap literals", imap_then([&](Peer& p) {
             std::string literal = "* 1 FETCH (BODY[] {33554431}\r\n" + std::string(33554431, 'l') + ")\r\n";
             flood(p, literal);
         }),
         [](const std::string& a) { return imap_read("imap://u:p@" + a); }},
        {"http chunks", one_connection([&](Peer& p) {
             std::string line;
             while (p.read_line(&line) && !line.empty()) {
             }
             p.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             flood(p, "10000\r\n" + block + "\r\n");
         }),
         [](const std::string& a) { return http_get("http://" + a + "/"); }},
    };
    DeadlineSetting deadline("120");
    for (const Case& c : cases) {
        FakeServer server(c.server);
        EXPECT_EQ(mold_text(c.read(server.authority())), "none") << c.name;
    }
}

// The data connection goes to the control connection's host whatever
// address a 227 reply names (here 127.0.0.2, where nothing listens).
TEST(NetLimits, PassiveModeKeepsTheControlHost) {
    FakeServer server([](Listener& l) {
        Peer c(l.accept_one());
        if (!c.valid()) return;
        c.send("220 ready\r\n");
        Listener passive;
        std::string line;
        while (c.read_line(&line)) {
            if (line == "PASV") {
                int port = passive.port();
                c.send("227 Entering Passive Mode (127,0,0,2," + std::to_string(port / 256) + "," +
                       std::to_string(port % 256) + ")\r\n");
            } else if (line == "EPSV") {
                c.send("500 not here\r\n");
            } else if (line == "RETR /f") {
                c.send("150 opening\r\n");
                Peer d(passive.accept_one(2000));
                if (!d.valid()) {
                    c.send("425 no data connection\r\n");
                    continue;
                }
                d.send("the data");
                d.close();
                c.send("226 done\r\n");
            } else if (line.compare(0, 5, "USER ") == 0) {
                c.send("230 logged in\r\n");
            } else {
                c.send("200 ok\r\n");
            }
        }
    });
    EXPECT_EQ(mold_text(ftp_read("ftp://" + server.authority() + "/f", false, false)), "\"the data\"");
}

} // namespace
} // namespace tovan
