// The servers of these tests answer within short time limits: the index of zone names, which the
// server builds at start-up, is built before any test starts here too.
#include <gtest/gtest.h>

#include "names/zone_resolver.hpp"

namespace {

class PreparedZoneNames : public ::testing::Environment {
 public:
  void SetUp() override { quenlo::names::prepareZoneNames(); }
};

const auto* const kPreparedZoneNames =
    ::testing::AddGlobalTestEnvironment(new PreparedZoneNames);  // gtest owns it

}  // namespace
