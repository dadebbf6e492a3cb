// HTTP GET against a local server (the body whatever the status, redirects,
// the user agent, none without a body), the read and load natives over it,
// and DNS look-ups of local names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeServer.h"
#include "NativeCall.h"
#include "io/Files.h"
#include "io/Load.h"
#include "io/NetClients.h"

namespace tovan {
namespace {

using test::FakeServer;
using test::Listener;
using test::Peer;
using Lines = std::vector<std::string>;

// The servers are local: a proxy configured in the environment must not
// stand between them and the client.
const bool loopback_without_proxy = setenv("no_proxy", "127.0.0.1", 1) == 0;

// Answers each of `responses` on its own connection, recording the request
// lines (up to the blank line that ends the headers).
std::function<void(Listener&)> http_server(Lines responses, std::vector<Lines>* requests) {
    return [responses, requests](Listener& l) {
        for (const std::string& response : responses) {
            Peer c(l.accept_one());
            if (!c.valid()) return;
            Lines request;
            std::string line;
            while (c.read_line(&line) && !line.empty())
                request.push_back(line);
            requests->push_back(request);
            c.send(response);
        }
    };
}

std::string response(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

bool has_line(const Lines& lines, const std::string& wanted) {
    for (const std::string& line : lines)
        if (line == wanted) return true;
    return false;
}

TEST(HttpClient, ReturnsTheBodyOfAnErrorPage) {
    ASSERT_TRUE(loopback_without_proxy);
    std::vector<Lines> requests;
    FakeServer server(http_server({response("404 Not Found", "<h1>missing</h1>")}, &requests));
    Cell body = http_get("http://" + server.authority() + "/no/such/page");
    server.join();
    EXPECT_EQ(mold_text(body), "\"<h1>missing</h1>\"");
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_FALSE(requests[0].empty());
    EXPECT_EQ(requests[0][0], "GET /no/such/page HTTP/1.1");
    EXPECT_TRUE(has_line(requests[0], "User-Agent: TOVAN2-clone/1.0"));
}

TEST(HttpClient, FollowsRedirects) {
    std::vector<Lines> requests;
    FakeServer server(http_server({response("302 Found", "moved", "Location: /final\r\n"), response("200 OK", "here")},
                                  &requests));
    Cell body = http_get("http://" + server.authority() + "/start");
    server.join();
    EXPECT_EQ(mold_text(body), "\"here\"");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1][0], "GET /final HTTP/1.1");
}

TEST(HttpClient, NoBodyOrNoServerOrOtherSchemeGivesNone) {
    std::vector<Lines> requests;
    FakeServer server(http_server({response("204 No Content", "")}, &requests));
    EXPECT_EQ(mold_text(http_get("http://" + server.authority() + "/")), "none");
    server.join();
    EXPECT_EQ(requests.size(), 1u);
    // Port 1 has no server; a file URL is not fetched by the HTTP client.
    EXPECT_EQ(mold_text(http_get("http://127.0.0.1:1/")), "none");
    EXPECT_EQ(mold_text(http_get("file:///etc/hostname")), "none");
}

// read/binary and read/lines turn the body into a binary or lines, as for
// files; load loads the body like file bytes and fetches nothing but HTTP(S).
TEST(HttpClient, ReadAndLoadNatives) {
    struct Case {
        NativeGroup group;
        const char* path;
        const char* body;
        const char* result;
    };
    const Case cases[] = {
        {file_natives(), "read", "a\r\nb\n", "\"a^M^/b^/\""},
        {file_natives(), "read/binary", "a\r\n", "#{610D0A}"},
        {file_natives(), "read/lines", "a\r\nb\n", "[\"a\" \"b\"]"},
        {load_natives(), "load", "[x 1]", "[x 1]"},
        {load_natives(), "load", "42", "42"},
    };
    for (const Case& c : cases) {
        std::vector<Lines> requests;
        FakeServer server(http_server({response("200 OK", c.body)}, &requests));
        std::string result = test::call_path(c.group, c.path, "http://" + server.authority() + "/x").result;
        server.join();
        EXPECT_EQ(result, c.result) << c.path << " " << c.body;
    }
    // A server is listening, but load does not speak FTP to it.
    bool contacted = false;
    FakeServer ftp([&](Listener& l) {
        Peer c(l.accept_one(300));
        contacted = c.valid();
        c.send("220 ready\r\n");
    });
    EXPECT_EQ(test::call_path(load_natives(), "load", "ftp://" + ftp.authority() + "/x.txt").result, "none");
    ftp.join();
    EXPECT_FALSE(contacted);
    EXPECT_EQ(test::call_path(file_natives(), "write", "http://127.0.0.1:1/x \"data\"").result, "none");
    EXPECT_EQ(test::call_path(file_natives(), "dir?", "http://127.0.0.1:1/").result, "false");
}

TEST(DnsClient, LooksUpLocalNames) {
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    struct Case {
        std::string url;
        std::string result;
    };
    for (const Case& c : {Case{"dns://localhost", "\"127.0.0.1\""}, Case{"DNS://127.0.0.1", "\"127.0.0.1\""},
                          Case{"dns://::1", "\"::1\""}, Case{"dns://", "\"" + std::string(name) + "\""}}) {
        EXPECT_EQ(test::call_path(file_natives(), "read", c.url).result, c.result) << c.url;
    }
}

} // namespace
} // namespace tovan
