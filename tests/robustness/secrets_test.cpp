// Copied texts never reach the log file or standard error: secret-looking
// ones and plain ones, a link included, go through the real program, which
// is then searched for them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "prerequisite.h"
#include "session.h"

namespace tessary::e2e {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Secrets, CopiedTextsReachNeitherTheLogNorStandardError) {
  SKIP_OR_FAIL_UNLESS(testing::has_display()) << "needs an X display (run under scripts/desktop.sh)";
  SKIP_OR_FAIL_UNLESS(!Session::program().empty()) << "the tessary program target is not built yet";

  Session session;
  // Link previews on, so that a copied link is fetched too.
  {
    std::filesystem::path config = session.home() / "data" / "com.morwick.tessary";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << R"({"linkPreviews": true})";
  }
  // A page for the copied link, so that its preview is really fetched.
  const std::filesystem::path site = session.home() / "site";
  std::filesystem::create_directories(site);
  std::ofstream(site / "robustness-canary-page.html") << "<title>Canary page</title>";
  auto server = session.other_app({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                   site.string()});
  ASSERT_TRUE(server);
  std::string banner;
  ASSERT_TRUE(eventually([&] { return (banner += server->read_output(200ms)).find(") ...") != std::string::npos; }, 30s))
      << "the page server did not start: " << banner;
  const auto port_at = banner.find(" port ") + 6;
  const std::string port = banner.substr(port_at, banner.find(' ', port_at) - port_at);

  const std::filesystem::path err = session.home() / "stderr.txt";
  auto app = session.other_app({"sh", "-c", "exec env no_proxy=127.0.0.1 \"$0\" 2>\"$1\"", Session::program(),
                                err.string()});
  ASSERT_TRUE(app);
  const std::string started = "started pid=" + std::to_string(app->pid());
  ASSERT_TRUE(eventually([&] { return session.log_contains(started) || !app->running(); }, 60s));
  ASSERT_TRUE(app->running()) << "the program ended during start-up:\n" << read_all(err);

  // The watcher's first look only notes what the clipboard holds, and it may
  // start after the start line: copy until a copy lands, so that every copy
  // below is really taken.
  std::vector<testing::ChildProcess> owners;
  bool watching = false;
  for (int k = 0; k < 30 && !watching; ++k) {
    const std::string text = "warm-up copy " + std::to_string(k);
    auto xclip = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-i"}, text);
    ASSERT_TRUE(xclip);
    owners.push_back(std::move(*xclip));
    watching = eventually([&] {
      auto n = session.sql("SELECT count(*) FROM clips WHERE text = '" + text + "'");
      return n && *n == "1";
    }, 2s);
  }
  ASSERT_TRUE(watching) << "the program never took a copy";

  // Each text, and the part of it that must never show.
  const std::pair<std::string, std::string> copies[] = {
      {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMIK7MDENGbPxRfiCYRobustKey1", "wJalrXUtnFEMIK7MDENGbPxRfiCYRobustKey1"},
      {"ghp_R0bustnessCanary0123456789abcdefABCD", "R0bustnessCanary"},
      {"password: Hunter2-robustness-canary", "Hunter2-robustness-canary"},
      {"4111 1111 1111 1111", "4111 1111 1111 1111"},
      {"a plain robustness canary 5581", "robustness canary 5581"},
      {"http://127.0.0.1:" + port + "/robustness-canary-page.html?token=Zx81", "robustness-canary-page"},
  };
  for (const auto& [text, needle] : copies) {
    auto xclip = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-i"}, text);
    ASSERT_TRUE(xclip);
    owners.push_back(std::move(*xclip));
    ASSERT_TRUE(eventually([&, &text = text] {
      auto n = session.sql("SELECT count(*) FROM clips WHERE text = '" + text + "'");
      return n && *n == "1";
    }, 30s)) << "the program never took: " << text;
  }
  ASSERT_TRUE(eventually([&] {
    auto title = session.sql("SELECT link_title FROM clips WHERE text LIKE '%robustness-canary-page%'");
    return title && *title == "Canary page";
  }, 30s)) << "the link preview never came";
  app->kill_now();

  const auto log = session.find_file("tessary.log");
  ASSERT_TRUE(log) << "no tessary.log under " << session.home();
  const std::string log_text = read_all(*log);
  const std::string err_text = read_all(err);
  ASSERT_NE(log_text.find(started), std::string::npos) << "the log holds no start line";
  ASSERT_NE(err_text.find("tessary: " + started), std::string::npos) << "standard error was not captured";
  for (const auto& [text, needle] : copies) {
    EXPECT_EQ(log_text.find(needle), std::string::npos) << "in tessary.log: " << needle;
    EXPECT_EQ(err_text.find(needle), std::string::npos) << "on standard error: " << needle;
  }
}

}  // namespace
}  // namespace tessary::e2e
