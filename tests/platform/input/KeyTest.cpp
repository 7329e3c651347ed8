/*
 * Checks that each key from index 1 up reads back from its own name, and that unknown or empty
 * names give nullopt.
 */
#include <gtest/gtest.h>

#include "platform/input/Key.h"

namespace pc {
namespace {

TEST(KeyTest, EveryKeyNameReadsBackAsItsKey) {
  for (int i = 1; i < kKeyCount; ++i) {
    Key key = static_cast<Key>(i);
    EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
  }
  EXPECT_EQ(KeyFromName("escape"), Key::Escape);
  EXPECT_EQ(KeyName(Key::F12), std::string("F12"));
  EXPECT_EQ(KeyFromName("Back"), std::nullopt);
  EXPECT_EQ(KeyFromName(""), std::nullopt);
}

}  // namespace
}  // namespace pc
