// The tessary command as a user types it: --help and --version answer and
// end at once, a mistyped argument is told so, and neither starts the
// program nor reaches one that runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenario.h"

namespace tessary::e2e {
namespace {

namespace fs = std::filesystem;

struct Answer {
  std::optional<int> code;
  std::string out, err;
};

struct Case {
  std::vector<std::string> args;
  int code;
  // Standard output, or the first line of standard error, exactly.
  std::string out, first_error_line;
  bool usage_on_stdout = false, usage_on_stderr = false;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandLine : public Scenario {
 protected:
  // `env_first` goes before the program, as `env` arguments.
  Answer run(const std::vector<std::string>& args, const std::vector<std::string>& env_first = {}) {
    const fs::path err = session.home() / ("stderr-" + std::to_string(++runs_) + ".txt");
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), env_first.begin(), env_first.end());
    argv.push_back(Session::program());
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = session.other_app(argv, {}, err.string());
    if (!child) return {};
    Answer answer;
    answer.out = child->read_output(30s);
    answer.code = child->wait(30s);
    answer.err = read_all(err);
    return answer;
  }

  std::string usage_start() const { return "Usage: tessary [--help | --version]\n"; }
  std::string data_folder() const { return (session.home() / "data" / "com.morwick.tessary").string() + "/"; }

  std::vector<Case> cases() const {
    return {
        {{"--help"}, 0, "", "", true, false},
        {{"--version"}, 0, "tessary " TESSARY_VERSION "\n", ""},
        {{"--version", "--help"}, 0, "tessary " TESSARY_VERSION "\n", ""},
        {{"--version", "--bogus"}, 2, "", "tessary: unknown option '--bogus'", false, true},
        {{"--help", "--version", "extra"}, 2, "", "tessary: unexpected argument 'extra'", false, true},
        {{"notes.txt", "--help"}, 2, "", "tessary: unexpected argument 'notes.txt'", false, true},
        {{"--help", "-"}, 2, "", "tessary: unexpected argument '-'", false, true},
        {{"--bogus"}, 2, "", "tessary: unknown option '--bogus'", false, true},
        {{"-h"}, 2, "", "tessary: unknown option '-h'", false, true},
        {{"notes.txt"}, 2, "", "tessary: unexpected argument 'notes.txt'", false, true},
    };
  }

  void check(const Case& c, const Answer& a) {
    std::string name;
    for (const auto& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(a.code, std::optional<int>(c.code)) << a.err;
    if (c.usage_on_stdout) {
      EXPECT_EQ(a.out.rfind(usage_start(), 0), 0u) << a.out;
      EXPECT_NE(a.out.find("History, images and settings: " + data_folder() + "\n"), std::string::npos) << a.out;
      EXPECT_NE(a.out.find("Log: " + data_folder() + "tessary.log\n"), std::string::npos) << a.out;
      EXPECT_NE(a.out.find("--version"), std::string::npos) << a.out;
    } else {
      EXPECT_EQ(a.out, c.out);
    }
    if (c.usage_on_stderr) {
      EXPECT_EQ(a.err, c.first_error_line + "\n" + usage_text_) << a.err;
    } else {
      EXPECT_EQ(a.err, "");
    }
  }

  std::string usage_text_;
  int runs_ = 0;
};

TEST_F(CommandLine, AnswersWithoutADisplayAndStartsNothing) {
  usage_text_ = run({"--help"}).out;
  ASSERT_FALSE(usage_text_.empty());
  for (const Case& c : cases()) check(c, run(c.args, {"-u", "DISPLAY"}));
  // A start would have made the data folder, the log, and the instance's
  // lock and socket.
  EXPECT_FALSE(fs::exists(session.home() / "data" / "com.morwick.tessary"));
  EXPECT_TRUE(fs::is_empty(session.home() / "runtime"));
}

TEST_F(CommandLine, AnswersBesideARunningProgramWithoutTogglingItsPanel) {
  start();
  usage_text_ = run({"--help"}).out;
  ASSERT_FALSE(usage_text_.empty());
  for (const Case& c : cases()) check(c, run(c.args));
  EXPECT_TRUE(session.running());

  // A plain launch after them does reach the program. Launches are handled
  // in the order they come, so one of those above that had reached it
  // would have toggled the panel before this one.
  const Answer plain = run({});
  EXPECT_EQ(plain.code, std::optional<int>(0)) << plain.err;
  const auto log = session.find_file("tessary.log");
  ASSERT_TRUE(log);
  ASSERT_TRUE(eventually([&] { return occurrences(read_all(*log), "panel ") > 0; }, 30s))
      << "the plain launch did not reach the program";
  EXPECT_TRUE(eventually([&] { return shown_window("Tessary", session.pid()).has_value(); }, 30s));
  EXPECT_EQ(occurrences(read_all(*log), "panel shown"), 1u) << read_all(*log);
  EXPECT_EQ(occurrences(read_all(*log), "panel hidden"), 0u) << read_all(*log);
}

}  // namespace
}  // namespace tessary::e2e
