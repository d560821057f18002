// The compact list of keys: every key the game can take goes in and comes
// out as it went in, at two bytes a key.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/keys.h"
#include "host/common/key_list.h"
#include "support/key_list_print.h"

namespace vorx {
namespace {

TEST(KeyList, HoldsEveryOneByteAndExtendedKeyAsItIs) {
    std::vector<std::string> every;
    for (int b = 0; b < 256; ++b) every.push_back(std::string(1, static_cast<char>(b)));
    for (int b = 0; b < 256; ++b) every.push_back(extendedKey(b));
    KeyList keys(every.begin(), every.end());
    ASSERT_EQ(keys.size(), every.size());
    // A NUL key and the extended keys, which start with NUL, stay apart.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), every);
    for (std::size_t i = 0; i < every.size(); ++i) ASSERT_EQ(keys[i], every[i]) << i;
    keys.shrink_to_fit();
    EXPECT_EQ(keys.bytesHeld(), 2 * every.size());
}

TEST(KeyList, RefusesWhatIsNoKey) {
    for (const std::string& bad : {std::string(), std::string("ab"), std::string("a\0", 2), std::string("\0ab", 3)}) {
        EXPECT_FALSE(KeyList::holds(bad)) << bad.size();
        KeyList keys{"x"};
        EXPECT_THROW(keys.push_back(bad), std::invalid_argument) << bad.size();
        EXPECT_EQ(keys, (KeyList{"x"}));
    }
}

TEST(KeyList, FirstAppendAndEquality) {
    KeyList keys{"a", extendedKey(scan::Up), "b"};
    EXPECT_EQ(keys.first(2), (KeyList{"a", extendedKey(scan::Up)}));
    EXPECT_EQ(keys.first(0), KeyList{});
    EXPECT_EQ(keys.first(9), keys);
    KeyList more = keys.first(1);
    more.append(keys);
    EXPECT_EQ(more, (KeyList{"a", "a", extendedKey(scan::Up), "b"}));
    EXPECT_NE(more, keys);
    // One byte "H" and the extended key of scan code 72 are different keys.
    EXPECT_NE((KeyList{"H"}), (KeyList{extendedKey(scan::Up)}));
}

}  // namespace
}  // namespace vorx
