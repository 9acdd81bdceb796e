// Soak: the real program with a full history of 10,000 texts and the panel
// open, while another application copies a few hundred texts, each as soon
// as the one before was taken. Every copy sends the page the whole list,
// some megabytes; the memory of the program and of its web process must
// level off instead of growing with every copy.
//
// TESSARY_SOAK_COPIES sets the length of the run (240 by default).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "history/database.h"
#include "history/store.h"
#include "prerequisite.h"
#include "session.h"
#include "x_probe.h"

namespace tessary::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kHistory = 10'000;
constexpr int kWarmUp = 60;  // copies before memory is taken as levelled off
constexpr double kCoreBoundMiB = 16;
constexpr double kWebBoundMiB = 48;

double pss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::strtod(line.c_str() + 4, nullptr) / 1024.0;
  }
  return 0;
}

struct Sample {
  int copies = 0;
  double core = 0;
  double web = 0;  // the web process that holds the page; 0 when there is none
};

Sample sample(pid_t program, int copies) {
  Sample s{copies, pss_mib(program), 0};
  for (pid_t child : descendants_of(program)) {
    if (process_name(child).rfind("WebKitWebProces", 0) == 0) s.web += pss_mib(child);
  }
  return s;
}

// The lowest figure of the samples in [from, to): what a process holds once
// its garbage has been collected, whatever moment a sample caught.
Sample floor_of(const std::vector<Sample>& samples, int from, int to) {
  Sample low{from, std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  for (const Sample& s : samples) {
    if (s.copies < from || s.copies >= to) continue;
    low.core = std::min(low.core, s.core);
    low.web = std::min(low.web, s.web);
  }
  return low;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(testing::has_display()) << "needs an X display (run under scripts/desktop.sh)";
    SKIP_OR_FAIL_UNLESS(!Session::program().empty()) << "the tessary program target is not built yet";
  }

  // A history of 10,000 texts of about 200 characters, and the settings that keep them all.
  void seed() {
    const fs::path dir = session.home() / "data" / "com.morwick.tessary";
    fs::create_directories(dir / "images");
    fs::create_directories(dir / "icons");
    std::ofstream(dir / "settings.json") << "{\"historyLimit\":" << kHistory << "}";
    auto db = Database::open(dir / "history.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db).ok());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "history.sqlite").c_str(), &raw), SQLITE_OK);
    const std::string fill =
        "INSERT INTO clips (id, kind, text, copied_at) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kHistory - 1) +
        ") SELECT i + 1, 'text', 'seeded text ' || i || ' ' || hex(zeroblob(90)), 1700000000000 + i FROM n";
    EXPECT_EQ(sqlite3_exec(raw, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }

  Session session;
};

TEST_F(Soak, MemoryLevelsOffWhileCopiesGoToAnOpenPanel) {
  const char* env = std::getenv("TESSARY_SOAK_COPIES");
  const int copies = std::max(kWarmUp + 60, env != nullptr ? std::atoi(env) : 240);

  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(start_program(session));
  // The page gets its list once loaded; then a second launch shows the panel.
  ASSERT_TRUE(eventually([&] { return sample(session.pid(), 0).web > 0; }, 60s)) << "no web process";
  auto second = session.other_app({Session::program()});
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->wait(30s).has_value());
  ASSERT_TRUE(eventually([&] { return visible_top_levels(session.pid()) > 0; }, 30s)) << "the panel did not show";

  const auto db = session.find_file("history.sqlite");
  ASSERT_TRUE(db);
  const std::string prefix = "soak " + std::to_string(::getpid());
  auto copier = session.other_app({"python3", std::string(TESSARY_ROBUSTNESS_DIR) + "/copier.py", db->string(),
                                   std::to_string(copies), prefix});
  ASSERT_TRUE(copier);
  std::vector<Sample> samples;
  for (int done = 10; done <= copies; done += 10) {
    ASSERT_TRUE(copier->read_until("copied " + std::to_string(done - 1) + "\n", 120s)) << "the copier stalled";
    ASSERT_TRUE(session.running()) << "the program ended after " << done << " copies";
    samples.push_back(sample(session.pid(), done));
  }
  ASSERT_TRUE(copier->read_until("done", 60s));
  EXPECT_TRUE(visible_top_levels(session.pid()) > 0) << "the panel closed during the run";
  // Every copy was a new clip at the front: the history stays full.
  EXPECT_EQ(session.sql("SELECT COUNT(*) FROM clips"), std::to_string(kHistory));
  EXPECT_EQ(session.sql("SELECT COUNT(*) FROM clips WHERE text LIKE '" + prefix + " %'"), std::to_string(copies));

  const Sample levelled = floor_of(samples, kWarmUp, kWarmUp + 60);
  const Sample last = floor_of(samples, copies - 50, copies + 1);
  std::printf("soak: %d copies; PSS floor after the warm-up: program %.1f MiB, web process %.1f MiB; "
              "at the end: %.1f MiB, %.1f MiB\n",
              copies, levelled.core, levelled.web, last.core, last.web);
  for (const Sample& s : samples) std::printf("soak: %4d copies  program %6.1f MiB  web %6.1f MiB\n", s.copies, s.core, s.web);
  // The leak this guards against kept about 3 MB of every list sent.
  EXPECT_LT(last.core - levelled.core, kCoreBoundMiB);
  EXPECT_LT(last.web - levelled.web, kWebBoundMiB);
}

}  // namespace
}  // namespace tessary::e2e
