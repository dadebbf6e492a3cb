// The shared URL parser and percent-decoding.
#include <gtest/gtest.h>

#include "io/Url.h"

using namespace tovan;

TEST(Url, SplitsEveryPart) {
    struct Case {
        const char* text;
        bool ok;
        const char* scheme;
        const char* user;
        const char* pass;
        const char* host;
        int port;
        const char* path;
        bool has_user;
    };
    const Case cases[] = {
        {"http://example.com", true, "http", "", "", "example.com", 0, "", false},
        {"HTTP://Example.com:8080/a/b?c", true, "http", "", "", "Example.com", 8080, "/a/b?c", false},
        {"ftp://joe:se%40cret@host/dir/", true, "ftp", "joe", "se@cret", "host", 0, "/dir/", true},
        {"pop://a@b:pw@mail.x:110", true, "pop", "a@b", "pw", "mail.x", 110, "", true},
        {"pop://joe@mail.x", true, "pop", "joe", "", "mail.x", 0, "", true},
        {"imap://[::1]:143/INBOX", true, "imap", "", "", "::1", 143, "/INBOX", false},
        {"http://h:80x/p", true, "http", "", "", "h", 80, "/p", false},
        {"http://h/a%20b%2", true, "http", "", "", "h", 0, "/a b%2", false},
        {"imap://[::1/x", false, "imap", "", "", "", 0, "", false},
        {"no-scheme", false, "", "", "", "", 0, "", false},
        {"://host", false, "", "", "", "", 0, "", false},
        {"abcdefghijklmnop://host", false, "", "", "", "", 0, "", false},
        {"dns://", false, "dns", "", "", "", 0, "", false},
    };
    for (const Case& c : cases) {
        UrlRecord r;
        EXPECT_EQ(parse_url(c.text, &r), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(r.scheme, c.scheme) << c.text;
        EXPECT_EQ(r.user, c.user) << c.text;
        EXPECT_EQ(r.pass, c.pass) << c.text;
        EXPECT_EQ(r.host, c.host) << c.text;
        EXPECT_EQ(r.port, c.port) << c.text;
        EXPECT_EQ(r.path, c.path) << c.text;
        EXPECT_EQ(r.has_user, c.has_user) << c.text;
    }
}

TEST(Url, CutsFieldsToTheirSizes) {
    std::string longer(300, 'u');
    UrlRecord r;
    ASSERT_TRUE(parse_url("ftp://" + longer + ":" + longer + "@" + longer + "/" + std::string(3000, 'p'), &r));
    EXPECT_EQ(r.user.size(), 255u);
    EXPECT_EQ(r.pass.size(), 255u);
    EXPECT_EQ(r.host.size(), 255u);
    EXPECT_EQ(r.path.size(), 2047u);
}

TEST(Url, PercentDecodeKeepsStrayPercents) {
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"}, {"%41%4a%4A", "AJJ"}, {"100%", "100%"}, {"%zz%2", "%zz%2"}, {"%%41", "%A"},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        percent_decode(text);
        EXPECT_EQ(text, want) << in;
    }
}
