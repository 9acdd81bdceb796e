/*
 * Extends AppTest by pointing the roaming app-data folder at a "share" folder under the test
 * directory, so app_dir() is where setup keeps its data. The helpers write settings and raw files
 * there and read files back. run_setup() records each background task by name in started_ instead
 * of starting it.
 */
#pragma once
// Runs the setup sequence over the fake shell with a throw-away data folder.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "app/setup/app_setup.h"

namespace tessary::testing_support {

class SetupTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    // This must follow AppTest::SetUp, which prepares dir_ and backend_.
    backend_.folders.set_roaming_app_data(dir_ / "share");
  }

  fs::path app_dir() const { return dir_ / "share" / "com.morwick.tessary"; }

  void write_settings(const std::string& json) {
    fs::create_directories(app_dir());
    std::ofstream(app_dir() / "settings.json") << json;
  }

  static void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the setup with recording background starts.
  Status run_setup() {
    BackgroundStarts starts;
    // Each start only appends its name, so tests can check both which tasks ran and in what order.
    starts.clipboard_watcher = [this](App&) { started_.push_back("clipboard"); };
    starts.screenshot_watcher = [this](App&) { started_.push_back("screenshots"); };
    starts.update_check = [this](App&) { started_.push_back("update"); };
    return app_setup(*app_, starts);
  }

  // This stays empty when setup stops before reaching its background starts.
  std::vector<std::string> started_;
};

}  // namespace tessary::testing_support
