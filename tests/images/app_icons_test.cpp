/*
 * Tests how app icons reach the icons folder. icon_file_name turns a bundle key into a file name,
 * icon_image turns the platform's BGRA pixels into RGBA, extract_app_icon scales the icon and
 * writes the file, and ensure_app_icon decides whether a job is needed and hands it to a launcher.
 * Fake process lookups supply the pixels. icon_file decodes the written PNG, so the checks see
 * real sizes and pixels.
 */
#include "history/images/app_icons.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "../history/store_fixture.h"
#include "imaging/decode.h"
#include "platform/fake/fake_processes.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

TEST(IconFileName, KeepsOnlyAsciiLettersDigitsDotUnderscoreHyphen) {
  // Every character other than an ASCII letter, digit, '.', '_' or '-' is dropped, so separators,
  // drive colons and NUL never reach the path. An empty result still gets ".png".
  const std::pair<std::string, std::string> cases[] = {
      {"code", "code.png"},
      {"my_app-2.0", "my_app-2.0.png"},
      {"caf\u00e9 tool", "caftool.png"},
      {"\u00c4\u00d6", ".png"},
      {"", ".png"},
      {"../../etc/passwd", "....etcpasswd.png"},
      {std::string("a/b\\c\0d:e", 9), "abcde.png"},
      {"C:\\Windows\\x", "CWindowsx.png"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(icon_file_name(key), name) << key;
}

// Every pixel has the same blue, green and red bytes (10, 20, 30) plus the given alpha.
platform::IconPixels icon_of(uint32_t width, uint32_t height, uint8_t alpha) {
  platform::IconPixels icon{width, height, {}};
  for (uint32_t i = 0; i < width * height; ++i) icon.bgra.insert(icon.bgra.end(), {10, 20, 30, alpha});
  return icon;
}

TEST(IconImage, SwapsToRgbaAndAppliesTheAlphaRule) {
  // With every alpha at 0 the icon counts as having no alpha channel and comes out opaque at 255.
  // A single non-zero alpha keeps all the alphas as they are.
  Result<RgbaImage> opaque = icon_image(icon_of(2, 1, 0));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->rgba, (std::vector<uint8_t>{30, 20, 10, 255, 30, 20, 10, 255}));

  platform::IconPixels mixed = icon_of(2, 1, 0);
  mixed.bgra[7] = 9;  // one pixel with some alpha: transparency is real
  Result<RgbaImage> kept = icon_image(mixed);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rgba, (std::vector<uint8_t>{30, 20, 10, 0, 30, 20, 10, 9}));

  // Both fail: zero width, and 10 bytes where a 4×4 icon needs 64.
  EXPECT_FALSE(icon_image(icon_of(0, 4, 255)));
  EXPECT_FALSE(icon_image(platform::IconPixels{4, 4, std::vector<uint8_t>(10)}));
}

class AppIcons : public testing_support::StoreTest {
 protected:
  Result<RgbaImage> icon_file(const std::string& bundle) {
    std::ifstream in(dir_ / "icons" / (bundle + ".png"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode_image(bytes);
  }
  void SetUp() override {
    StoreTest::SetUp();
    fs::create_directories(dir_ / "icons");
  }
  platform::FakeProcesses processes_;
};

// A 256×128 icon fits within 64 with its ratio kept, giving 64×32. The 32×32 icon keeps its size.
// A path without an icon leaves no file.
TEST_F(AppIcons, ExtractionFitsWithin64AndNeverEnlarges) {
  HistoryStore& store = open_store();
  processes_.set_icon("/opt/big", icon_of(256, 128, 255));
  processes_.set_icon("/opt/small", icon_of(32, 32, 0));
  extract_app_icon(store, processes_, "/opt/big", dir_ / "icons" / "big.png");
  extract_app_icon(store, processes_, "/opt/small", dir_ / "icons" / "small.png");
  extract_app_icon(store, processes_, "/opt/none", dir_ / "icons" / "none.png");

  Result<RgbaImage> big = icon_file("big");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->width, 64u);
  EXPECT_EQ(big->height, 32u);
  Result<RgbaImage> small = icon_file("small");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->width, 32u);
  EXPECT_EQ(small->rgba[3], 255);  // no alpha channel: opaque
  EXPECT_FALSE(fs::exists(dir_ / "icons" / "none.png"));
}

TEST_F(AppIcons, EnsureStartsAJobOnlyWhenNeeded) {
  HistoryStore& store = open_store();
  processes_.set_icon("/usr/bin/gedit", icon_of(48, 48, 200));
  std::vector<std::function<void()>> jobs;
  auto collect = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };

  // No job starts when the bundle key or the executable path is missing.
  ensure_app_icon(store, processes_, SourceApp{"Screenshot", {}, {}}, collect);
  ensure_app_icon(store, processes_, SourceApp{"No path", "gedit", {}}, collect);
  ensure_app_icon(store, processes_, SourceApp{"No key", {}, "/usr/bin/gedit"}, collect);
  EXPECT_TRUE(jobs.empty());

  ensure_app_icon(store, processes_, SourceApp{"Text Editor", "gedit", "/usr/bin/gedit"}, collect);
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0]();
  EXPECT_TRUE(icon_file("gedit"));

  // The icon file now exists, so nothing new is started.
  ensure_app_icon(store, processes_, SourceApp{"Text Editor", "gedit", "/usr/bin/gedit"}, collect);
  EXPECT_EQ(jobs.size(), 1u);  // the file exists now
}

TEST_F(AppIcons, FailedExtractionIsTriedAgainNextTime) {
  HistoryStore& store = open_store();
  int jobs = 0;
  // The launcher runs each job at once. The first job writes nothing because the fake has no icon
  // yet, so the second call launches again.
  auto run = [&](std::function<void()> job) { ++jobs, job(); };
  ensure_app_icon(store, processes_, SourceApp{"Tool", "tool", "/opt/tool"}, run);
  EXPECT_FALSE(fs::exists(dir_ / "icons" / "tool.png"));
  processes_.set_icon("/opt/tool", icon_of(16, 16, 255));
  ensure_app_icon(store, processes_, SourceApp{"Tool", "tool", "/opt/tool"}, run);
  EXPECT_EQ(jobs, 2);
  EXPECT_TRUE(fs::exists(dir_ / "icons" / "tool.png"));
}

// Records the name of the thread that asks for the icon.
class NamingProcesses : public platform::Processes {
 public:
  std::optional<std::u16string> image_path(std::uint32_t) override { return std::nullopt; }
  std::optional<platform::VersionResource> version_resource(const std::string&) override { return std::nullopt; }
  std::optional<std::u16string> executable_for_class(const std::u16string&) override { return std::nullopt; }
  std::optional<std::u16string> application_file(const std::u16string&, const std::u16string&) override {
    return std::nullopt;
  }
  std::optional<platform::IconPixels> executable_icon(const std::string&) override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> g(mutex);
    thread_name = name;
    return icon_of(8, 8, 255);
  }
  std::mutex mutex;
  std::string thread_name;
};

TEST_F(AppIcons, DefaultLauncherRunsOnANamedThread) {
  HistoryStore& store = open_store();
  // Static, because the detached thread may still use it after the test returns.
  static NamingProcesses processes;  // outlives the detached thread
  ensure_app_icon(store, processes, SourceApp{"App", "app", "/opt/app"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Wait for the whole file, so the thread is done with the folder.
  while (!icon_file("app") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(icon_file("app"));
  std::lock_guard<std::mutex> g(processes.mutex);
  // executable_icon records the name from pthread_getname_np. A 16-byte buffer holds the longest
  // name Linux allows.
  EXPECT_EQ(processes.thread_name, "icon-extract");
}

}  // namespace
}  // namespace tessary
