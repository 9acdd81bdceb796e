/*
 * Tests `read_manifest`, which turns a release manifest's JSON into an optional `Update` for one
 * current version and target platform. A result that is not ok means the manifest is unusable,
 * while an ok result that is empty means there is nothing newer to offer. `manifest()` builds a
 * well-formed release with one "linux-x86_64" entry, so each case changes only the version or that
 * entry.
 */
#include "shell/updater/manifest.h"

#include <gtest/gtest.h>

namespace tessary::updater {
namespace {

std::string manifest(const std::string& version, const std::string& entry) {
  return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2024-05-01T10:00:00Z",)"
         R"("platforms":{"linux-x86_64":)" + entry + "}}";
}

// A complete platform entry with an https url, a non-empty signature and an installer kind; each
// reject case below removes or spoils one of these.
const std::string kEntry =
    R"({"url":"https://updates.example/t-1.0.31.sh","signature":"c2ln","installer":"sh"})";

TEST(Manifest, OffersOnlyAStrictlyNewerVersion) {
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"1.0.31", true}, {"1.1.0-beta.1", true}, {"1.0.30", false},
               {"1.0.30+rebuild", false}, {"1.0.29", false}, {"0.1.0", false}};
  for (const Case& c : cases) {
    auto r = read_manifest(manifest(c.version, kEntry), "1.0.30", "linux-x86_64");
    ASSERT_TRUE(r.ok()) << c.version << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.offered) << c.version;
  }
}

TEST(Manifest, DescribesTheOfferedUpdate) {
  auto r = read_manifest(manifest("1.0.31", kEntry), "1.0.30", "linux-x86_64");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  const Update& u = **r;
  EXPECT_EQ(u.version, "1.0.31");
  EXPECT_EQ(u.current_version, "1.0.30");
  EXPECT_EQ(u.target, "linux-x86_64");
  EXPECT_EQ(u.download_url, "https://updates.example/t-1.0.31.sh");
  EXPECT_EQ(u.signature, "c2ln");
  EXPECT_EQ(u.installer, "sh");
  EXPECT_EQ(u.notes, "Fixes");
  EXPECT_EQ(u.pub_date, "2024-05-01T10:00:00Z");
}

TEST(Manifest, RejectsMalformedOrIncompleteReleases) {
  // These cases cover JSON that does not parse, a top-level array, a missing, non-string or
  // non-semver version, missing platforms, a newer release with no entry for this target, and
  // entries missing url, signature or installer, using plain http, or with an empty signature.
  const std::string cases[] = {
      "not json",
      "[]",
      R"({"platforms":{}})",
      R"({"version":31,"platforms":{}})",
      R"({"version":"latest","platforms":{}})",
      R"({"version":"1.0.31"})",
      R"({"version":"1.0.31","platforms":{"windows-x86_64":)" + kEntry + "}}",
      manifest("1.0.31", R"({"signature":"c2ln","installer":"sh"})"),
      manifest("1.0.31", R"({"url":"http://updates.example/t.sh","signature":"c2ln","installer":"sh"})"),
      manifest("1.0.31", R"({"url":"https://updates.example/t.sh","installer":"sh"})"),
      manifest("1.0.31", R"({"url":"https://updates.example/t.sh","signature":"","installer":"sh"})"),
      manifest("1.0.31", R"({"url":"https://updates.example/t.sh","signature":"c2ln"})"),
  };
  for (const std::string& text : cases)
    EXPECT_FALSE(read_manifest(text, "1.0.30", "linux-x86_64").ok()) << text;
}

TEST(Manifest, AnOlderReleaseWithoutOurEntryIsSimplyNotOffered) {
  // Unlike the newer release without our entry above, an older one without it is no error: it is
  // checked against the current version and not offered.
  auto r = read_manifest(R"({"version":"1.0.29","platforms":{}})", "1.0.30", "linux-x86_64");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
}

}  // namespace
}  // namespace tessary::updater
