#pragma once
// An application over the fake platform and the fake shell, a state on a
// fresh database, and calls made the way the shell makes them.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/store.h"
#include "app/app.h"
#include "app/commands/dispatch.h"
#include "app/fake/fake_host.h"
#include "platform/fake/fake_platform.h"

namespace tessary::testing_support {

namespace fs = std::filesystem;

struct Answer {
  bool ok = false;
  std::string text;  // the JSON reply, or the error text
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.ok ? "resolve " : "reject ") << a.text;
}

inline Answer resolved(std::string json) { return {true, std::move(json)}; }
inline Answer rejected(std::string text) { return {false, std::move(text)}; }

// Keeps every answer, so that a second one shows up as a fault.
class RecordingReply final : public ReplyChannel {
 public:
  void resolve(std::string json) override { add({true, std::move(json)}); }
  void reject(std::string message) override { add({false, std::move(message)}); }

  std::vector<Answer> answers() {
    std::lock_guard<std::mutex> g(mu_);
    return answers_;
  }
  // The first answer, once there is one. A task that never answers fails
  // the test instead of hanging it.
  Answer wait() {
    std::unique_lock<std::mutex> g(mu_);
    if (!cv_.wait_for(g, std::chrono::seconds(30), [this] { return !answers_.empty(); })) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    return answers_.front();
  }

 private:
  void add(Answer a) {
    std::lock_guard<std::mutex> g(mu_);
    answers_.push_back(std::move(a));
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    dir_ = fs::path(::testing::TempDir()) /
           ("commands-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    host_ = std::make_shared<FakeHost>();
    app_ = std::make_unique<App>(host_, backend_.platform());
    panel_ = host_->fake_window("main");
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(dir_);
  }

  AppState& manage_state(Settings settings = {}, std::optional<fs::path> settings_path = std::nullopt) {
    auto db = Database::open(dir_ / "history.sqlite");
    EXPECT_TRUE(db.ok()) << db.error();
    EXPECT_TRUE(init_history_schema(*db).ok());
    auto store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir_ / "images",
                                                dir_ / "icons", 0);
    fs::create_directories(dir_ / "images");
    auto state = std::make_shared<AppState>(std::move(store), std::move(settings),
                                            settings_path.value_or(dir_ / "settings.json"), nullptr);
    EXPECT_TRUE(app_->manage(state));
    EXPECT_TRUE(app_->manage(std::make_shared<PendingUpdate>()));
    state_ = state.get();
    return *state;
  }

  Clip add_text(std::string text, RichContent rich = {}) {
    Clip clip;
    clip.id = state_->store->take_id();
    clip.kind = ClipKind::text;
    clip.text = std::move(text);
    return insert_clip(*state_->store, std::move(clip), rich, 10'000);
  }

  // Calls a command as the shell would; `handled` is what the dispatcher said.
  std::shared_ptr<RecordingReply> invoke(const std::string& name, const std::string& args,
                                         bool* handled = nullptr) {
    auto reply = std::make_shared<RecordingReply>();
    const bool h = dispatch_invoke(*app_, CommandInvoke{name, args, "main", reply});
    if (handled) *handled = h;
    return reply;
  }
  // Calls and waits for the (first) answer.
  Answer call(const std::string& name, const std::string& args = "{}") { return invoke(name, args)->wait(); }

  // Waits until the clipboard jobs the commands started so far have run:
  // they run in order, so a marker posted behind them runs last.
  void wait_for_clipboard_jobs() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    asio::post(app_->runtime().ordered_executor(), [done] { done->set_value(); });
    if (ran.wait_for(std::chrono::seconds(30)) != std::future_status::ready) ADD_FAILURE() << "clipboard jobs hang";
  }

  std::vector<std::uint64_t> ids() {
    std::vector<std::uint64_t> out;
    for (const Clip& c : state_->store->history.snapshot()) out.push_back(c.id);
    return out;
  }

  fs::path dir_;
  platform::FakeBackend backend_;
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakeWindow> panel_;
  AppState* state_ = nullptr;
};

}  // namespace tessary::testing_support
