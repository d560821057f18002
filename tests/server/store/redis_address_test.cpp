// The --redis address: exactly redis://HOST[:PORT], every other shape
// refused with one line that says what is wrong.
#include <gtest/gtest.h>

#include "server/store/redis_address.h"

namespace vorx::store {
namespace {

// Each row is parsed once and its host and port compared. EXPECT_EQ doesn't stop the loop, so one
// run reports every row that differs, with its text.
TEST(RedisAddress, ReadsTheHostAndThePort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // Without a port the result is 6379, a single trailing slash is accepted, and an IPv6 host
    // loses its brackets: [::1]:7000 gives "::1" and 7000.
    const Case cases[] = {
        {"redis://127.0.0.1:6380", "127.0.0.1", 6380},
        {"redis://store.example:1", "store.example", 1},
        {"redis://store-2_b:65535/", "store-2_b", 65535},
        {"redis://localhost", "localhost", 6379},
        {"redis://[::1]:7000", "::1", 7000},
        {"redis://[fe80::1]", "fe80::1", 6379},
    };
    for (const Case& c : cases) {
        RedisAddress a = parseRedisAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    // url() has to put back the brackets that parsing took off, or the host's colons would run
    // into the port's.
    EXPECT_EQ(parseRedisAddress("redis://[::1]:7000").url(), "redis://[::1]:7000");
    // The default port is written out, so the text can differ from what was parsed.
    EXPECT_EQ(parseRedisAddress("redis://h").url(), "redis://h:6379");
}

TEST(RedisAddress, RefusesAnythingElseWithOneLine) {
    struct Case {
        std::string text;
        const char* why;
    };
    // A port of digits alone that is too large, even one of twenty digits, gets the range message;
    // a sign or a letter in it makes the address malformed.
    const Case cases[] = {
        {"127.0.0.1:6379", "does not start with redis://"},
        {"rediss://h:1", "does not start with redis://"},
        {"redis://", "has no host"},
        {"redis://:6379", "has no host"},
        {"redis://h:", "without a port"},
        {"redis://h:0", "1 to 65535"},
        {"redis://h:65536", "1 to 65535"},
        {"redis://h:-1", "not a well-formed address"},
        {"redis://h:+5", "not a well-formed address"},
        {"redis://h:12x", "not a well-formed address"},
        {"redis://h:99999999999999999999", "1 to 65535"},
        {"redis://user:pw@h:1", "more than a host and a port"},
        {"redis://h:1/0", "more than a host and a port"},
        {"redis://h:1?db=2", "more than a host and a port"},
        {"redis://h%20o:1", "character a host name cannot hold"},
        {"redis://h:1#top", "more than a host and a port"},
        {"redis://h?#x", "more than a host and a port"},
        {"redis://h o:1", "not a well-formed address"},
        {std::string("redis://h\n:1"), "not a well-formed address"},
        {"redis://[::1", "not a well-formed address"},
        {"redis://[]:1", "not a well-formed address"},
        {"redis://[1.2.3.4]:1", "not a well-formed address"},
        {"redis://[::1]x", "not a well-formed address"},
        {"redis://[::1]:", "without a port"},
    };
    for (const Case& c : cases) {
        // Only StoreError is caught: another exception would end the test with the later rows
        // untried.
        try {
            parseRedisAddress(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const StoreError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(c.why), std::string::npos) << c.text << ": " << what;
            // This matters most for the row whose host contains a newline, which must not reach
            // the message.
            EXPECT_EQ(what.find('\n'), std::string::npos) << c.text << ": " << what;
            // rfind from position 0 can match only at the start, so the prefix has to open the
            // message.
            EXPECT_EQ(what.rfind("--redis: ", 0), 0u) << what;
        }
    }
}

}  // namespace
}  // namespace vorx::store
