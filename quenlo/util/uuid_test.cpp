/*
 * Checks the form and distinctness of generated UUIDs, and that a forced source failure comes back
 * as an error.
 */
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quenlo {
namespace {

TEST(Uuid, IsVersionFourLowercaseText) {
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = newUuid();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, FailureOfTheSourceIsReturned) {
  setUuidSourceFailing(true);
  auto id = newUuid();
  // Reset before the ASSERT, which leaves the test on failure and would keep the flag set.
  setUuidSourceFailing(false);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "random source failed");
}

}  // namespace
}  // namespace quenlo
