// The real program killed with SIGKILL at random moments and started again,
// while another application copies numbered texts as fast as the program
// takes them. Afterwards the database opens and is intact, every clip seen
// in it before a kill is still there, and the list's copied_at order is the
// copying order.
//
// TESSARY_KILL_CLIPS and TESSARY_KILL_ROUNDS set the size of the run
// (40 clips and 4 kills by default; scripts/robustness.sh runs 1,000 and 20).

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "prerequisite.h"
#include "session.h"

namespace tessary::e2e {
namespace {

int env_count(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::vector<std::string> rows(const std::optional<std::string>& out) {
  std::vector<std::string> lines;
  if (!out) return lines;
  std::istringstream in(*out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProgramKill : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(testing::has_display()) << "needs an X display (run under scripts/desktop.sh)";
    SKIP_OR_FAIL_UNLESS(!Session::program().empty()) << "the tessary program target is not built yet";
  }

  void start() { start_program(session); }

  Session session;
};

TEST_F(ProgramKill, EveryInsertSeenBeforeAKillSurvivesIt) {
  const int clips = env_count("TESSARY_KILL_CLIPS", 40);
  const int rounds = env_count("TESSARY_KILL_ROUNDS", 4);
  const std::string prefix = "kill test " + std::to_string(::getpid());
  const std::string mine = "text LIKE '" + prefix + " %'";

  ASSERT_NO_FATAL_FAILURE(start());
  const auto db = session.find_file("history.sqlite");
  ASSERT_TRUE(db) << "no history.sqlite under " << session.home();
  auto copier = session.other_app({"python3", std::string(TESSARY_ROBUSTNESS_DIR) + "/copier.py", db->string(),
                                   std::to_string(clips), prefix});
  ASSERT_TRUE(copier);

  // About half a second per clip; the kills fall anywhere in that span.
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_ms(0, std::max(1, clips * 1000 / rounds));
  std::set<std::string> seen;
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
    for (const auto& text : rows(session.sql("SELECT text FROM clips WHERE " + mine))) seen.insert(text);
    session.process()->kill_now();
    ASSERT_EQ(session.sql("PRAGMA integrity_check"), "ok") << "round " << round << ", seed " << seed;
    ASSERT_NO_FATAL_FAILURE(start());
  }
  ASSERT_TRUE(copier->read_until("done", std::chrono::seconds(clips * 3 + 60))) << "the copier did not finish";
  // The last copy has a tick to land.
  std::this_thread::sleep_for(1s);

  const auto final_rows = rows(session.sql("SELECT text FROM clips WHERE " + mine + " ORDER BY copied_at DESC, id DESC"));
  const std::set<std::string> kept(final_rows.begin(), final_rows.end());
  for (const auto& text : seen) EXPECT_EQ(kept.count(text), 1u) << "lost after a kill: " << text << " (seed " << seed << ")";
  // Newest first by copied_at is the reverse of the copying order.
  for (std::size_t i = 1; i < final_rows.size(); ++i) {
    EXPECT_GT(final_rows[i - 1], final_rows[i]) << "copied_at order differs from the copying order";
  }
  EXPECT_EQ(session.sql("PRAGMA integrity_check"), "ok");
  std::printf("kill: %d clips copied, %zu kept, %zu seen before kills, %d kills, seed %u\n", clips, kept.size(),
              seen.size(), rounds, seed);
  // Copies made while the program was down are missed, most others not.
  EXPECT_GE(kept.size(), static_cast<std::size_t>(clips / 2));
}

}  // namespace
}  // namespace tessary::e2e
