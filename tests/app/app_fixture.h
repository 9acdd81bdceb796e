#pragma once
// An application handle over the fake platform and the fake shell, with its
// state on a fresh database in a temporary folder.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fake/fake_host.h"
#include "platform/fake/fake_platform.h"

namespace tessary::testing_support {

namespace fs = std::filesystem;

class AppTest : public ::testing::Test {
 public:
  void SetUp() override {
    static int count = 0;
    dir_ = fs::path(::testing::TempDir()) / ("app-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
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

  // Registers an AppState whose store sits on a database in the test folder.
  AppState& manage_state(Settings settings = {}) {
    auto db = Database::open(dir_ / "history.sqlite");
    EXPECT_TRUE(db.ok()) << db.error();
    EXPECT_TRUE(init_history_schema(*db).ok());
    auto store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir_ / "images",
                                                dir_ / "icons", 0);
    auto state = std::make_shared<AppState>(std::move(store), std::move(settings), dir_ / "settings.json",
                                            nullptr);
    EXPECT_TRUE(app_->manage(state));
    return *state;
  }

  // An ordinary window of another application, brought to the front.
  void other_app_in_front(platform::WindowHandle handle, bool iconic = false) {
    backend_.windows.add_window({handle, u"Gedit", u"notes", 4242, 4243, iconic});
    backend_.windows.activate(handle);
  }

  fs::path dir_;
  platform::FakeBackend backend_;
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakeWindow> panel_;
};

}  // namespace tessary::testing_support
