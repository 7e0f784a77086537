#include "http_protocol/path.hpp"

#include <gtest/gtest.h>

namespace quenlo::http {
namespace {

TEST(Path, CleansPaths) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},         {"/", "/"},           {"health", "/health"}, {"//health", "/health"},
      {"/./a", "/a"},    {"/a/../b", "/b"},    {"/..", "/"},          {"/../../x", "/x"},
      {"/a/b/..", "/a"}, {"/a/", "/a/"},       {"/a//", "/a/"},       {"/a/./", "/a/"},
      {"/a/../", "/"},   {"/.../x", "/.../x"}, {"/a/..b", "/a/..b"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(cleanPath(in), out) << in;
  }
}

TEST(Path, EscapesPathsAndHtml) {
  EXPECT_EQ(escapePath("/a b/é?#"), "/a%20b/%C3%A9%3F%23");
  EXPECT_EQ(escapePath("/x;y=z@w"), "/x;y=z@w");
  EXPECT_EQ(htmlEscape("<a href=\"x\">&'"), "&lt;a href=&#34;x&#34;&gt;&amp;&#39;");
}

TEST(Path, KnowsCleanPathsWithoutCleaning) {
  for (std::string path : {"", "/", "/a", "/a/", "//", "/a//b", "/./a", "/a/.", "/a/..", "/a/./",
                           "/..", "a", "/a/b/c", "/.a/b.", "/a/...", "///", "/a/b/"}) {
    EXPECT_EQ(isCleanPath(path), cleanPath(path) == path) << path;
  }
}

}  // namespace
}  // namespace quenlo::http
