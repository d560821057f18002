// The window's and the page's keyboard buffer.

#include <gtest/gtest.h>

#include <string>

#include "host/common/key_buffer.h"

namespace vorx {
namespace {

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndLosesTheSixteenth) {
    KeyBuffer buffer;
    EXPECT_EQ(buffer.take(), "");
    EXPECT_FALSE(buffer.push(""));  // no key at all
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(buffer.push(std::string(1, static_cast<char>('a' + i)))) << i;
    EXPECT_FALSE(buffer.push("z"));
    EXPECT_EQ(buffer.size(), 15u);
    EXPECT_EQ(buffer.take(), "a");
    // Room again for one.
    EXPECT_TRUE(buffer.push(std::string{'\0', 'H'}));
    for (int i = 1; i < 15; ++i) EXPECT_EQ(buffer.take(), std::string(1, static_cast<char>('a' + i))) << i;
    EXPECT_EQ(buffer.take(), std::string({'\0', 'H'}));
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace vorx
