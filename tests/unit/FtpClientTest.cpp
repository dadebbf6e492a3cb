// The FTP client against a scripted server: the exact commands it sends and
// the values it returns for listings (MLSD, LIST fallback, EPSV after a
// refused PASV), retrieval, store and append, and the directory test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeServer.h"
#include "NativeCall.h"
#include "io/Files.h"
#include "io/NetClients.h"

namespace tovan {
namespace {

using test::FakeServer;
using test::Listener;
using test::Peer;

// Plays the server side of an FTP session from canned data and compares the client's commands and
// results with exact expectations. A test fills an FtpSite, run_ftp starts serve_ftp on its own
// thread and passes the client call a base URL, and serve_ftp answers from the site while
// recording in an FtpLog. The server thread writes the log, so tests look at it only after run_ftp
// has joined that thread. Turning off pasv or mlsd pushes the client onto its fallbacks.
struct FtpSite {
    std::string greeting = "220-fake server\r\n220 ready\r\n";
    bool pasv = true; // false: PASV is refused and EPSV must serve
    bool mlsd = true; // false: MLSD is unknown and LIST must serve
    std::map<std::string, std::string> listings; // "MLSD /pub/" or "LIST ." -> data
    std::map<std::string, std::string> files;    // RETR path -> data
    std::set<std::string> directories;           // CWD answers 250
};

// Commands are kept in order of arrival without their line ends. An upload replaces stored, so it
// holds the last one only.
struct FtpLog {
    std::vector<std::string> commands;
    std::string stored;
};

// Without a space, find gives npos and substr returns the whole command, so "PASV" is its own
// verb.
std::string verb_of(const std::string& command) { return command.substr(0, command.find(' ')); }

// Only the first space splits, so a path with spaces stays whole. The npos check matters because
// npos + 1 wraps to 0 and would return the verb as the argument.
std::string argument_of(const std::string& command) {
    size_t space = command.find(' ');
    return space == std::string::npos ? "" : command.substr(space + 1);
}

// Serves one control connection until the client closes it.
void serve_ftp(Listener& control, const FtpSite& site, FtpLog* log) {
    Peer c(control.accept_one());
    if (!c.valid()) return;
    c.send(site.greeting);
    // Set by PASV or EPSV and used up by one transfer.
    std::unique_ptr<Listener> data;
    // Sends on (or receives from) the data connection opened for this command.
    auto with_data = [&](auto&& use) {
        if (!data) {
            c.send("425 no data connection\r\n");
            return;
        }
        // The listener already queues connections, so the client may connect before or after it
        // reads this reply.
        c.send("150 opening\r\n");
        Peer d(data->accept_one());
        use(d);
        // The close is what ends the data for the client. It is done before the 226, since the
        // destructor would run only after that reply.
        d.close();
        // The next transfer has to ask for a new port, which is why the expected logs repeat PASV.
        data.reset();
        c.send("226 done\r\n");
    };
    std::string line;
    while (c.read_line(&line)) {
        log->commands.push_back(line);
        std::string verb = verb_of(line), arg = argument_of(line);
        if (verb == "USER") {
            c.send("331 password please\r\n");
        } else if (verb == "PASS") {
            c.send("230 logged in\r\n");
        } else if (verb == "TYPE") {
            c.send("200 type set\r\n");
        } else if (verb == "PASV" && site.pasv) {
            data = std::make_unique<Listener>();
            // The port travels as two bytes, high one first: 50000 is sent as 195,80, since 195 *
            // 256 + 80 = 50000.
            int p = data->port();
            c.send("227 Entering Passive Mode (127,0,0,1," + std::to_string(p / 256) + "," + std::to_string(p % 256) +
                   ")\r\n");
        } else if (verb == "EPSV") {
            data = std::make_unique<Listener>();
            c.send("229 Entering Extended Passive Mode (|||" + std::to_string(data->port()) + "|)\r\n");
        } else if ((verb == "MLSD" && site.mlsd) || verb == "LIST") {
            // The key is the whole command line, so "MLSD /pub/" and "MLSD ." are different
            // listings.
            auto listing = site.listings.find(line);
            if (listing == site.listings.end()) c.send("550 no such directory\r\n");
            else with_data([&](Peer& d) { d.send(listing->second); });
        } else if (verb == "RETR") {
            auto file = site.files.find(arg);
            if (file == site.files.end()) c.send("550 no such file\r\n");
            else with_data([&](Peer& d) { d.send(file->second); });
        } else if (verb == "STOR" || verb == "APPE") {
            // read_all returns once the client closes the data connection, so the 226 follows the
            // complete upload.
            with_data([&](Peer& d) { log->stored = d.read_all(); });
        } else if (verb == "CWD") {
            c.send(site.directories.count(arg) ? "250 ok\r\n" : "550 not a directory\r\n");
        } else {
            // PASV and MLSD also end up here when the site turns them off.
            c.send("502 not implemented\r\n");
        }
    }
}

// Runs one client call against the site and returns the server's log.
template <typename Call>
FtpLog run_ftp(const FtpSite& site, Call&& call) {
    // The server thread holds a reference to this log, so the join must come before the return.
    // The call has to close its control connection, or the join waits for the receive timeout.
    FtpLog log;
    FakeServer server([&](Listener& l) { serve_ftp(l, site, &log); });
    call("ftp://" + server.authority());
    server.join();
    return log;
}

using Commands = std::vector<std::string>;

// The texts of a listing block, each checked to be a file! name.
std::vector<std::string> names_of(const Cell& listing) {
    std::vector<std::string> names;
    // A wrong value is returned as text, so the failed comparison shows what came back.
    if (listing.type != Type::Block) return {"not a block: " + mold_text(listing)};
    for (int64_t i = 0; i < listing.series->length; i++) {
        const Cell& name = *listing.series->at(i);
        names.push_back(name.type == Type::File ? text_from_index(name) : "not a file: " + mold_text(name));
    }
    return names;
}

TEST(FtpClient, ListsWithMlsdAndMarksDirectories) {
    FtpSite site;
    // The entries for the directory itself and its parent are dropped, fact names and values match
    // in any case, a name keeps its inner space, and "already/" gets no second slash.
    site.listings["MLSD /pub/"] = "type=cdir;modify=20260101000000; .\r\n"
                                  "type=pdir; ..\r\n"
                                  "Type=DIR;modify=20260101000000; docs\r\n"
                                  "type=file;size=3; read me.txt\r\n"
                                  "type=dir; already/\r\n";
    std::vector<std::string> names;
    FtpLog log = run_ftp(site, [&](const std::string& base) { names = names_of(ftp_read(base + "/pub/", false, false)); });
    EXPECT_EQ(names, (std::vector<std::string>{"docs/", "read me.txt", "already/"}));
    EXPECT_EQ(log.commands, (Commands{"USER anonymous", "PASS guestuser@", "TYPE A", "PASV", "MLSD /pub/"}));
}

TEST(FtpClient, FallsBackToListAndEpsv) {
    FtpSite site;
    site.pasv = false;
    site.mlsd = false;
    // The total line, "..", the short line and the device are left out. The double space in "my
    // dir" comes back as one, and a link keeps its arrow text and gets no slash.
    site.listings["LIST ."] = "total 12\n"
                              "drwxr-xr-x 2 ann staff 4096 Jan 1 12:00 my  dir\n"
                              "-rw-r--r-- 1 ann staff 3 Jan 1 12:00 a.txt\n"
                              "lrwxrwxrwx 1 ann staff 5 Jan 1 12:00 link -> a.txt\n"
                              "drwxr-xr-x 2 ann staff 4096 Jan 1 12:00 ..\n"
                              "-rw-r--r-- too few fields\n"
                              "crw-r--r-- 1 ann staff 1, 3 Jan 1 12:00 device\n";
    std::vector<std::string> names;
    FtpLog log = run_ftp(site, [&](const std::string& base) { names = names_of(ftp_read(base, false, false)); });
    EXPECT_EQ(names, (std::vector<std::string>{"my dir/", "a.txt", "link -> a.txt"}));
    // The refused PASV is tried again for LIST, because each listing command gets its own data
    // connection.
    EXPECT_EQ(log.commands, (Commands{"USER anonymous", "PASS guestuser@", "TYPE A", "PASV", "EPSV", "MLSD .", "PASV",
                                      "EPSV", "LIST ."}));
}

TEST(FtpClient, RetrievesWithTheUrlCredentials) {
    FtpSite site;
    site.files["/dir/f.txt"] = "one\r\ntwo\n";
    struct Case {
        bool binary, lines;
        const char* result;
    };
    // The same bytes come back three ways: text keeps the CR, binary shows each byte in hex, and
    // lines drops both kinds of line end.
    for (const Case& c : {Case{false, false, "\"one^M^/two^/\""}, Case{true, false, "#{6F6E650D0A74776F0A}"},
                          Case{false, true, "[\"one\" \"two\"]"}}) {
        std::string result;
        FtpLog log = run_ftp(site, [&](const std::string& base) {
            result = mold_text(ftp_read("ftp://bob:s%40cret@" + base.substr(6) + "/dir/f.txt", c.binary, c.lines));
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log.commands, (Commands{"USER bob", "PASS s@cret", "TYPE I", "PASV", "RETR /dir/f.txt"}));
    }
}

TEST(FtpClient, ADirectoryNamedWithoutSlashIsListedAfterCwd) {
    FtpSite site;
    site.directories = {"/pub"};
    site.listings["MLSD ."] = "type=file; x\r\n";
    std::string result, missing;
    FtpLog log = run_ftp(site, [&](const std::string& base) { result = mold_text(ftp_read(base + "/pub", false, false)); });
    EXPECT_EQ(result, "[%x]");
    // A path without a final slash is first tried as a file. After the 550, a successful CWD makes
    // the client list "." in text mode over a new data connection.
    EXPECT_EQ(log.commands, (Commands{"USER anonymous", "PASS guestuser@", "TYPE I", "PASV", "RETR /pub", "CWD /pub",
                                      "TYPE A", "PASV", "MLSD ."}));
    log = run_ftp(site, [&](const std::string& base) { missing = mold_text(ftp_read(base + "/nothing", false, false)); });
    EXPECT_EQ(missing, "none");
    // A refused CWD ends the attempt, with no listing command after it.
    EXPECT_EQ(log.commands.back(), "CWD /nothing");
}

TEST(FtpClient, WriteStoresOrAppendsThroughTheNative) {
    struct Case {
        const char* path;
        const char* value;
        const char* verb;
        std::string stored;
    };
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. A block is stored as its molded text.
    for (const Case& c : {Case{"write", "\"hello\"", "STOR", "hello"},
                          Case{"write/append", "#{0001}", "APPE", std::string("\0\1", 2)},
                          Case{"write", "[a 1]", "STOR", "[a 1]"}}) {
        FtpSite site;
        std::string result, url;
        FtpLog log = run_ftp(site, [&](const std::string& base) {
            url = base + "/up/new.bin";
            result = test::call_path(file_natives(), c.path, url + " " + c.value).result;
        });
        EXPECT_EQ(result, url);
        EXPECT_EQ(log.stored, c.stored);
        EXPECT_EQ(log.commands,
                  (Commands{"USER anonymous", "PASS guestuser@", "TYPE I", "PASV", std::string(c.verb) + " /up/new.bin"}));
    }
}

TEST(FtpClient, DirectoryTest) {
    FtpSite site;
    site.directories = {"/pub"};
    struct Case {
        const char* path;
        const char* result;
    };
    for (const Case& c : {Case{"/pub", "true"}, Case{"/pub/x.txt", "false"}}) {
        std::string result;
        FtpLog log = run_ftp(site, [&](const std::string& base) {
            result = test::call_path(file_natives(), "dir?", base + c.path).result;
        });
        EXPECT_EQ(result, c.result) << c.path;
        // The answer comes from the CWD reply alone, without TYPE or a data connection.
        EXPECT_EQ(log.commands, (Commands{"USER anonymous", "PASS guestuser@", std::string("CWD ") + c.path}));
    }
    // The root needs no server; an unparsable URL is no directory.
    EXPECT_TRUE(ftp_dir("ftp://127.0.0.1:1/"));
    EXPECT_TRUE(ftp_dir("ftp://127.0.0.1:1"));
    EXPECT_FALSE(ftp_dir("ftp:///pub"));
}

TEST(FtpClient, RefusedLoginOrEmptyStorePathGivesNone) {
    FtpSite site;
    site.greeting = "421 too many users\r\n";
    std::string result;
    FtpLog log = run_ftp(site, [&](const std::string& base) { result = mold_text(ftp_read(base + "/f", false, false)); });
    EXPECT_EQ(result, "none");
    // The script would still answer USER, so an empty log shows that the client stopped at the 421
    // greeting.
    EXPECT_TRUE(log.commands.empty());
    // This URL names no file to store.
    EXPECT_EQ(mold_text(ftp_write("ftp://127.0.0.1:1", nullptr, 0, false)), "none");
}

// A path that decodes to CR LF must not reach the server as a second command.
TEST(FtpClient, LineBreaksInThePathSendNothing) {
    FtpSite site;
    std::string read_result, write_result;
    // Decoded, the path is "/a", CR LF, "DELE b". The server splits its input into lines, so a
    // smuggled command would show up in the log.
    FtpLog log = run_ftp(site, [&](const std::string& base) {
        read_result = mold_text(ftp_read(base + "/a%0D%0ADELE%20b", false, false));
    });
    EXPECT_EQ(read_result, "none");
    for (const std::string& command : log.commands)
        EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
    // A bare LF is tried too, since read_line ends a line at LF with or without a CR.
    log = run_ftp(site, [&](const std::string& base) {
        write_result = mold_text(ftp_write(base + "/a%0ADELE%20b", reinterpret_cast<const uint8_t*>("x"), 1, false));
    });
    EXPECT_EQ(write_result, "none");
    EXPECT_TRUE(log.stored.empty());
    for (const std::string& command : log.commands)
        EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
}

} // namespace
} // namespace tovan
