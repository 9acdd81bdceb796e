/*
 * Tests how an installer package reaches the system: `launch_installer` writes the bytes to a
 * private file and starts it, and `Updater::install` re-checks the signature before doing so. A
 * shell script stands in as the package and writes a report of what it saw, which each test reads
 * back once it appears. The `Install` fixture signs one package per test and builds an updater
 * around its public key, so a single changed byte or field shows up as a refusal. The last test
 * checks that `Updater::create` refuses configurations it cannot use.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shell/updater/installer.h"
#include "shell/updater/updater.h"
#include "support.h"

namespace tessary::updater {
namespace {

using namespace tessary::updater::testing;

// An installer that reports what it was given: its argument, its own path
// and the modes of itself and its folder.
std::string reporting_installer(const fs::path& report) {
  // The report is written to a ".tmp" file and then renamed, so a report that exists is already
  // complete when `wait_for` reads it.
  return "#!/bin/sh\n"
         "r='" + report.string() + "'\n"
         "{ echo \"arg=$1\"; echo \"self=$0\";\n"
         "  echo \"mode=$(stat -c %a \"$0\")\"; echo \"dirmode=$(stat -c %a \"$(dirname \"$0\")\")\";\n"
         "  if [ -e /proc/$$/fd/47 ]; then echo inherited=yes; else echo inherited=no; fi; } > \"$r.tmp\"\n"
         "mv \"$r.tmp\" \"$r\"\n";
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The installer runs on its own; wait (boundedly) for its report.
std::string wait_for(const fs::path& file) {
  // Polls up to 500 times at 10 ms, about five seconds in all, then reads the file whether or not
  // it appeared.
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return read_text(file);
}

TEST(Installer, WritesAPrivateFileAndRunsItWithTheExecutablePath) {
  TempDir dir;
  const fs::path report = dir.path() / "report";
  const auto script = bytes_of(reporting_installer(report));
  // A descriptor left open without close-on-exec, like a lock file.
  const int leaked = dup2(open("/dev/null", O_RDONLY), 47);
  ASSERT_EQ(leaked, 47);
  auto pid = launch_installer("sh", script, InstallerLaunch{dir.path(), "/opt/tessary/tessary"});
  close(leaked);
  ASSERT_TRUE(pid.ok()) << pid.error();
  int status = 0;
  // The launched process is reaped first, but the report is still awaited because the script may
  // finish after that process exits.
  waitpid(*pid, &status, 0);
  const std::string text = wait_for(report);
  EXPECT_NE(text.find("arg=/opt/tessary/tessary\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mode=700\n"), std::string::npos) << text;
  EXPECT_NE(text.find("dirmode=700\n"), std::string::npos) << text;
  EXPECT_NE(text.find("inherited=no\n"), std::string::npos) << text;
  // The file the script ran from must sit in the given folder and start with "update-".
  const auto self = text.find("self=" + dir.path().string() + "/update-");
  EXPECT_NE(self, std::string::npos) << text;
  // The written file holds exactly the package.
  const std::string self_path = text.substr(self + 5, text.find('\n', self) - self - 5);
  EXPECT_EQ(read_text(self_path), reporting_installer(report));
}

TEST(Installer, RefusesUnknownKindsAndUnwritableFolders) {
  TempDir dir;
  const auto script = bytes_of("#!/bin/sh\nexit 0\n");
  // Kind matching is exact, so "SH" fails as well as the empty string and names of other installer
  // formats.
  for (const char* kind : {"msi", "nsis", "deb", "", "SH"}) {
    auto r = launch_installer(kind, script, InstallerLaunch{dir.path(), "/bin/true"});
    EXPECT_FALSE(r.ok()) << kind;
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is written for an unknown kind";
  // A folder that does not exist must fail, so nothing is written elsewhere.
  auto r = launch_installer("sh", script, InstallerLaunch{dir.path() / "missing", "/bin/true"});
  EXPECT_FALSE(r.ok());
}

class Install : public ::testing::Test {
 protected:
  // Each test gets a new key, and the package file is signed with it, so `update_.signature`
  // matches `package_` exactly.
  void SetUp() override {
    key_ = std::make_unique<SigningKey>(dir_.path() / "key");
    report_ = dir_.path() / "report";
    package_ = bytes_of(reporting_installer(report_));
    write_bytes(dir_.path() / "package", package_);
    update_.version = "1.0.31";
    update_.current_version = "1.0.30";
    update_.installer = "sh";
    update_.signature = key_->sign_base64(dir_.path() / "package");
  }
  Result<Updater> updater(std::function<void()> exit_process = {}) {
    UpdaterConfig c;
    // Nothing listens on port 1, and `install` is given the package bytes directly, so no download
    // can take place here.
    c.endpoints = {"https://127.0.0.1:1/updates/latest.json"};
    c.pubkey = key_->pubkey_text();
    c.current_version = "1.0.30";
    c.temp_root = dir_.path();
    c.executable = "/opt/tessary/tessary";
    c.exit_process = std::move(exit_process);
    return Updater::create(std::move(c));
  }

  TempDir dir_;
  std::unique_ptr<SigningKey> key_;
  fs::path report_;
  std::vector<std::uint8_t> package_;
  Update update_;
};

TEST_F(Install, StartsTheInstallerAndEndsTheProcessWithCodeZero) {
  // "fast" forks, so the child shares this fixture's folder and key.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto u = updater();
  ASSERT_TRUE(u.ok()) << u.error();
  // With no `exit_process` hook, the test expects `install` to end the process itself with code 0
  // once the installer has started.
  EXPECT_EXIT((void)u->install(update_, package_), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(wait_for(report_).find("arg=/opt/tessary/tessary\n"), std::string::npos);
}

TEST_F(Install, VerifiesAgainAndStartsNothingWhenItFails) {
  int exits = 0;
  auto u = updater([&] { ++exits; });
  ASSERT_TRUE(u.ok()) << u.error();

  std::vector<std::uint8_t> tampered = package_;
  // Flipping one bit of the last byte is enough for the signature check to fail.
  tampered.back() ^= 0x20;
  EXPECT_FALSE(u->install(update_, tampered).ok());

  Update other_kind = update_;
  other_kind.installer = "msi";
  const Status unsupported = u->install(other_kind, package_);
  EXPECT_FALSE(unsupported.ok());
  // The error must name the refused kind.
  EXPECT_NE(unsupported.error().find("msi"), std::string::npos) << unsupported.error();

  EXPECT_EQ(exits, 0);
  // Only the key folder and the package exist: no installer was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator{}), 3)
      << "key folder, package, signature";
}

TEST(UpdaterConfig, RefusesWhatCannotWorkSafely) {
  TempDir dir;
  SigningKey key(dir.path() / "key");
  UpdaterConfig good;
  good.endpoints = {"https://updates.example/updates/latest.json"};
  good.pubkey = key.pubkey_text();
  good.current_version = "1.0.30";
  ASSERT_TRUE(Updater::create(good).ok());

  // Each case starts again from the working config and breaks one field, so every refusal has a
  // single cause.
  UpdaterConfig c = good;
  c.endpoints = {"http://updates.example/updates/latest.json"};
  EXPECT_FALSE(Updater::create(c).ok()) << "plain http";
  c = good;
  c.endpoints.clear();
  EXPECT_FALSE(Updater::create(c).ok()) << "no endpoint";
  c = good;
  c.pubkey = "RWQ=";
  EXPECT_FALSE(Updater::create(c).ok()) << "bad key";
  c = good;
  c.current_version = "1.0";
  EXPECT_FALSE(Updater::create(c).ok()) << "bad version";
}

}  // namespace
}  // namespace tessary::updater
