/*
 * Checks semantic-version parsing and precedence. Each `Order` case parses two strings and
 * compares the sign of `compare` with the expected one, and `is_newer` must agree with `compare`
 * being above zero. The invalid list covers strings that `parse_semver` must reject.
 */
#include "shell/updater/semver.h"

#include <gtest/gtest.h>

namespace tessary::updater {
namespace {

struct Order {
  const char* a;
  const char* b;
  int expected;  // sign of compare(a, b)
};

class SemVerOrder : public ::testing::TestWithParam<Order> {};

TEST_P(SemVerOrder, FollowsPrecedence) {
  const Order& o = GetParam();
  auto a = parse_semver(o.a);
  auto b = parse_semver(o.b);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  const auto c = compare(*a, *b);
  // `compare` may return any magnitude, so only its sign is checked.
  const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
  EXPECT_EQ(sign, o.expected) << o.a << " vs " << o.b;
  EXPECT_EQ(is_newer(*a, *b), o.expected > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemVerOrder,
    ::testing::Values(Order{"1.0.31", "1.0.30", 1}, Order{"1.0.30", "1.0.30", 0},
                      Order{"1.0.29", "1.0.30", -1}, Order{"1.0.100", "1.0.30", 1},
                      Order{"1.1.0", "1.0.99", 1}, Order{"2.0.0", "1.99.99", 1},
                      Order{"0.9.9", "1.0.30", -1},
                      // A pre-release of the next version is newer; of the same one, older.
                      Order{"1.0.31-beta.1", "1.0.30", 1}, Order{"1.0.30-rc.1", "1.0.30", -1},
                      Order{"1.0.0-alpha", "1.0.0-alpha.1", -1}, Order{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                      Order{"1.0.0-beta.2", "1.0.0-beta.11", -1}, Order{"1.0.0-beta.11", "1.0.0-rc.1", -1},
                      Order{"1.0.0-rc.1", "1.0.0", -1},
                      // Build metadata never makes a version newer.
                      Order{"1.0.30+build.7", "1.0.30", 0},
                      Order{"18446744073709551615.0.0", "18446744073709551614.9.9", 1}));

class SemVerInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(SemVerInvalid, IsRejected) { EXPECT_FALSE(parse_semver(GetParam()).ok()) << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Cases, SemVerInvalid,
                         ::testing::Values("", "1", "1.0", "1.0.30.1", "v1.0.30", "01.0.30", "1.0.030",
                                           "1.0.x", "1.0.30-", "1.0.30-beta..1", "1.0.30-01", "1.0.30+",
                                           "1.0.30+a_b", " 1.0.30", "1.-1.0", "18446744073709551616.0.0"));

}  // namespace
}  // namespace tessary::updater
