// The page's address parameters: what they give and what they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.h"
#include "host/web/web_params.h"
#include "support/key_list_print.h"

namespace vorx {
namespace {

// The parameters as the browser's URLSearchParams hands them over, split at
// "&" and the first "=" (and already decoded: the cases write what the
// browser decoded).
std::vector<WebParameter> split(std::string_view query) {
    // Each pass cuts one part off the front of query, so the pairs keep the order of the address
    // and a repeated name stays in the list twice, which the duplicate cases rely on.
    std::vector<WebParameter> out;
    while (!query.empty()) {
        std::string_view part = query.substr(0, query.find('&'));
        // The last part has no "&" after it, and removing more than is left is undefined, so the
        // step is capped: "a=1&b" loses 4 characters, then min(1, 2) = 1, and the loop ends.
        query.remove_prefix(std::min(query.size(), part.size() + 1));
        // Only the first "=" splits, so "a=b=c" gives "a" and "b=c". Without one, equals is npos:
        // the whole part becomes the name and the value is empty, so "public" and "public=" come
        // out the same.
        const std::size_t equals = part.find('=');
        out.emplace_back(std::string(part.substr(0, equals)),
                         equals == std::string_view::npos ? "" : std::string(part.substr(equals + 1)));
    }
    return out;
}

InputRead<WebParams> readQuery(std::string_view query) { return readWebParams(split(query)); }

TEST(WebParams, ReadsEveryParameter) {
    // The seed is the largest 32-bit value, and the keys text is four keys: a letter, a named key
    // in braces, a space and a letter. The value 2.5 is exact in binary, so the speed can be
    // compared for equality.
    InputRead<WebParams> r = readQuery("seed=4294967295&keys=o{Down} x&replay=replays/a.txt&speed=2.5");
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.value);
    EXPECT_EQ(r.value->seed, 4294967295u);
    EXPECT_EQ(r.value->keys, (KeyList{"o", extendedKey(scan::Down), " ", "x"}));
    EXPECT_EQ(r.value->replay, "replays/a.txt");
    EXPECT_EQ(r.value->speed, 2.5);

    InputRead<WebParams> none = readQuery("");
    EXPECT_EQ(none.error, "");
    ASSERT_TRUE(none.value);
    EXPECT_FALSE(none.value->seed);
    EXPECT_TRUE(none.value->keys.empty());
    EXPECT_FALSE(none.value->replay);
    EXPECT_EQ(none.value->speed, 1.0);

    // Speed 0 is allowed (with keys to play).
    InputRead<WebParams> loose = readQuery("seed=0&speed=0");
    EXPECT_EQ(loose.error, "");
    ASSERT_TRUE(loose.value);
    EXPECT_EQ(loose.value->seed, 0u);
    // Speed 0 lies outside the range 0.25 to 16 and is a case of its own; 0.2 is refused in the
    // next test.
    EXPECT_EQ(loose.value->speed, 0.0);
    // C3 AB is the UTF-8 form of U+00EB, which code page 437 holds as the single byte 0x89, so two
    // input bytes give one key.
    EXPECT_EQ(readQuery("keys=Zo\xC3\xAB").value->keys, (KeyList{"Z", "o", "\x89"}));
}

TEST(WebParams, RefusesWithOneLineAndNothingElse) {
    struct Case {
        const char* query;
        // The start of the expected message; a case may leave off its end, as the {Boom} one does
        // before the list of key names.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"seed=4294967296", "seed= needs a whole number from 0 to 4294967295, not \"4294967296\""},
        {"seed=-1", "seed= needs a whole number from 0 to 4294967295, not \"-1\""},
        {"seed=+1", "seed= needs a whole number from 0 to 4294967295, not \"+1\""},
        {"speed=1,5", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"1,5\""},
        {"seed=1e3", "seed= needs a whole number from 0 to 4294967295, not \"1e3\""},
        {"seed", "seed= needs a whole number from 0 to 4294967295, not \"\""},
        {"speed=-1", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"-1\""},
        {"speed=1.2.3", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"1.2.3\""},
        {"speed=inf", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"inf\""},
        {"speed=.", "speed= needs 0 (no time) or a number from 0.25 to 16, not \".\""},
        // A run's speeds, as the window's --speed: 0.25 and 16 are the ends.
        {"speed=0.2", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"0.2\""},
        {"speed=16.5", "speed= needs 0 (no time) or a number from 0.25 to 16, not \"16.5\""},
        {"replay=", "replay= needs the address of a replay file"},
        {"keys={", "keys= \"{\" is not closed at character 1 (write {{ for a { key)"},
        {"keys={Boom}", "keys= unknown key name {Boom} at character 1 (named keys: "},
        {"keys=\xE2\x82\xAC", "keys= the character U+20AC has no key in code page 437 at character 1"},
        {"se ed=1", "unknown parameter \"se ed\" (known: seed, keys, replay, speed, room, seat, watch, public)"},
        {"=1", "unknown parameter \"\" (known: seed, keys, replay, speed, room, seat, watch, public)"},
        // What is not printable ASCII is shown as an escape, so the line
        // stays one line.
        {"k\nys=1", "unknown parameter \"k%0Ays\" (known: seed, keys, replay, speed, room, seat, watch, public)"},
        {"seed=4\n2", "seed= needs a whole number from 0 to 4294967295, not \"4%0A2\""},
        {"Seed=1", "unknown parameter \"Seed\" (known: seed, keys, replay, speed, room, seat, watch, public)"},
        {"speed=1&speed=1", "speed= is given more than once"},
        {"seed=1&keys=x&seed=1", "seed= is given more than once"},
    };
    for (const Case& c : cases) {
        InputRead<WebParams> r = readQuery(c.query);
        EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error) << c.query;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.query;
        // Nothing read before the refusal is kept.
        EXPECT_FALSE(r.value) << c.query;
    }
    // A long value is cut short in the message.
    std::string longError = readQuery("seed=" + std::string(100, '9')).error;
    // The two checks together fix the cut at exactly 40 characters: 40 nines must stand right
    // before the dots and the closing quote, and 41 in a row must appear nowhere.
    EXPECT_NE(longError.find(std::string(40, '9') + "...\""), std::string::npos) << longError;
    EXPECT_EQ(longError.find(std::string(41, '9')), std::string::npos) << longError;
}

}  // namespace
}  // namespace vorx

namespace vorx {
namespace {

// The online parameters: a new room (its seed, listed or not), or a room
// to join on a seat or as a spectator; and what does not go with them.
TEST(WebParams, OnlineRoomsToMakeOrJoin) {
    // The bare "public" reaches the reader with an empty value and still sets listed. The seed is
    // allowed because the room is new, while a room code with seed= is refused below.
    InputRead<WebParams> made = readQuery("room=new&seed=12&public");
    ASSERT_EQ(made.error, "");
    ASSERT_TRUE(made.value);
    EXPECT_EQ(made.value->room, "new");
    EXPECT_EQ(made.value->seed, 12u);
    EXPECT_TRUE(made.value->listed);
    InputRead<WebParams> seated = readQuery("room=0123456789abcdef&seat=3");
    ASSERT_EQ(seated.error, "");
    ASSERT_TRUE(seated.value);
    EXPECT_EQ(seated.value->room, "0123456789abcdef");
    EXPECT_EQ(seated.value->seat, 3);
    EXPECT_FALSE(seated.value->watch);
    // watch=1 is taken, although watch=yes is refused below as having a value.
    EXPECT_TRUE(readQuery("room=0123456789abcdef&watch=1").value->watch);

    // The rows with a room code use the one accepted above, so their refusal can only come from
    // what stands next to it.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"room=", "room= needs \"new\" or a room's code"},
        {"room=NEW", "room= needs \"new\" or a room's code"},
        {"room=0123456789abcdef&seat=5", "seat= needs 1, 2, 3 or 4"},
        {"room=0123456789abcdef&watch=yes", "watch takes no value"},
        {"room=0123456789abcdef&seat=2&watch", "give seat= or watch"},
        {"room=0123456789abcdef&seed=3", "a room has its seed"},
        {"room=new&seat=2", "need room= with a room's code"},
        {"watch", "need room= with a room's code"},
        {"public", "public needs room=new"},
        {"room=0123456789abcdef&public", "public needs room=new"},
        {"room=new&keys=x", "cannot be combined with keys="},
        {"room=new&speed=0", "cannot be combined with keys="},
        {"room=new&room=new", "room= is given more than once"},
    };
    for (const auto& [query, why] : refused) {
        InputRead<WebParams> r = readQuery(query);
        // The text may stand anywhere in the message, so one text serves several cases: keys=x and
        // speed=0 with a new room both give the line that names keys=.
        EXPECT_NE(r.error.find(why), std::string::npos) << query << " -> " << r.error;
        EXPECT_FALSE(r.value) << query;
    }
}

}  // namespace
}  // namespace vorx
