// A room log's entries read back from the store: the shape the server
// writes, and nothing else.
#include <gtest/gtest.h>

#include "core/keys.h"
#include "server/store/redis_address.h"
#include "server/store/stream_entry.h"

namespace vorx::store {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(StreamEntry, EveryKindOfKeyComesBackAsItWent) {
    // Named keys, a brace, a code page 437 character, a plain letter.
    const std::vector<std::string> keys = {"\r", "\x1b", std::string("\0H", 2), "{", "\x82", "a", " ", "\x08"};
    // Each key gets its own number, so the ID must survive the round trip as well: 0-1 for the
    // first key, 0-8 for the last.
    int number = 1;
    for (const std::string& key : keys) {
        const std::string text = streamKeyText(key);
        LoggedKey back = readStreamEntry(streamIdOf(number), {{"seat", "3"}, {"key", text}});
        EXPECT_EQ(back, (LoggedKey{number, 3, key})) << text;
        ++number;
    }
    EXPECT_EQ(streamKeyText("\r"), "{Enter}");
    EXPECT_EQ(streamIdOf(12), "0-12");
    EXPECT_THROW(streamKeyText("\n"), StoreError);
}

TEST(StreamEntry, RefusesEntriesOfAnotherShape) {
    struct Case {
        std::string id;
        Fields fields;
        // Text that the error message must contain, so an entry refused for some other reason
        // fails the test.
        const char* why;
    };
    // Each entry breaks one rule. Numbers start at 1, have no leading zero and must fit a 32-bit
    // int, so 2147483648 is one too many. The fields are exactly seat, then key; seats run from 1
    // to 4; and the key text must stand for a single key.
    const Case cases[] = {
        {"1-1", {{"seat", "1"}, {"key", "a"}}, "the ID"},
        {"0-0", {{"seat", "1"}, {"key", "a"}}, "the ID"},
        {"0-01", {{"seat", "1"}, {"key", "a"}}, "the ID"},
        {"0-", {{"seat", "1"}, {"key", "a"}}, "the ID"},
        {"0-2147483648", {{"seat", "1"}, {"key", "a"}}, "the ID"},
        {"0-5", {{"key", "a"}, {"seat", "1"}}, "the fields"},
        {"0-5", {{"seat", "1"}}, "the fields"},
        {"0-5", {{"seat", "1"}, {"key", "a"}, {"key", "b"}}, "the fields"},
        {"0-5", {{"seat", "0"}, {"key", "a"}}, "the seat"},
        {"0-5", {{"seat", "5"}, {"key", "a"}}, "the seat"},
        {"0-5", {{"seat", ""}, {"key", "a"}}, "the seat"},
        {"0-5", {{"seat", "1"}, {"key", ""}}, "holds 0 keys"},
        {"0-5", {{"seat", "1"}, {"key", "ab"}}, "holds 2 keys"},
        {"0-5", {{"seat", "1"}, {"key", "{Nope}"}}, "the key"},
    };
    for (const Case& c : cases) {
        try {
            readStreamEntry(c.id, c.fields);
            // Reached only when nothing was thrown. It records a failure without ending the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.id << " was taken";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.id << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vorx::store
