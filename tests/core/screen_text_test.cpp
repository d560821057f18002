#include <gtest/gtest.h>

#include "core/screen.h"

namespace vorx {
namespace {

TEST(ReadPixel, OutsideTheScreenReadsMinusOne) {
    Screen s;
    openScreen(s);
    EXPECT_EQ(readPixel(s, 320, 10), -1);
    EXPECT_EQ(readPixel(s, 10, 200), -1);
    EXPECT_EQ(readPixel(s, -1, 10), -1);
    setPixel(s, 319, 199, 200);
    EXPECT_EQ(readPixel(s, 319, 199), 200);
}

}  // namespace
}  // namespace vorx
