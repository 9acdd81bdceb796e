#pragma once
// What every clipboard backend must do, checked through the program's own
// reading and writing code. A backend instantiates the suite with a factory
// that gives it a fresh clipboard and "another application" on the same
// desktop:
//
//   INSTANTIATE_TEST_SUITE_P(Fake, ClipboardContract,
//                            ::testing::Values(ContractBackend{"fake", make_fake_env}),
//                            ContractBackend::name_of);

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace tessary::platform::contract {

// Another application that copies and pastes. Each copy returns once the
// clipboard holds it (its change is counted).
class OtherApp {
 public:
  virtual ~OtherApp() = default;

  virtual void copy_text(std::string_view utf8) = 0;
  virtual void copy_html(std::string_view fragment) = 0;
  virtual void copy_rtf(std::string_view rtf) = 0;
  virtual void copy_files(const std::vector<std::string>& paths) = 0;
  virtual void copy_png(std::span<const std::uint8_t> png) = 0;
  // Text marked by a password manager as not for clipboard histories.
  virtual void copy_secret(std::string_view utf8) = 0;
  // The application of the last copy quits, without handing its copy to
  // anyone; returns once the clipboard has counted the change.
  virtual void quit() = 0;

  // Selects a text, which makes it the primary selection (X11's PRIMARY,
  // what a middle click pastes); returns once the selection holds it.
  virtual void select_text(std::string_view utf8) = 0;
  // Nothing is selected any more (the application that selected quits).
  virtual void select_nothing() = 0;
  // Its window, which a paste into the application goes to.
  virtual WindowHandle window() = 0;
  // What a middle click in its window pastes; absent when nothing is
  // selected.
  virtual std::optional<std::string> paste_primary() = 0;
  // What a program beside it reads from the primary selection now, as
  // selection sync tools do whenever it changes hands.
  virtual std::optional<std::string> sync_tool_reads_primary() = 0;

  // What the application gets when it pastes; absent when nothing of that kind is there.
  virtual std::optional<std::string> paste_text() = 0;
  virtual std::optional<std::string> paste_html() = 0;
  virtual std::optional<std::string> paste_rtf() = 0;
  virtual std::optional<std::vector<std::string>> paste_files() = 0;
  virtual std::optional<std::vector<std::uint8_t>> paste_png() = 0;
};

struct ContractEnv {
  std::unique_ptr<Backend> backend;
  std::unique_ptr<OtherApp> other;
};

struct ContractBackend {
  std::string name;
  // An error skips the suite (no desktop to run on, a tool missing).
  std::function<Result<ContractEnv>()> make;

  static std::string name_of(const ::testing::TestParamInfo<ContractBackend>& info) {
    return info.param.name;
  }
};

// Shown in test names instead of the object's bytes.
inline void PrintTo(const ContractBackend& backend, std::ostream* os) { *os << backend.name; }

class ClipboardContract : public ::testing::TestWithParam<ContractBackend> {
 protected:
  void SetUp() override;

  Clipboard& clipboard() { return *platform_.clipboard; }
  Sleeper& sleeper() { return *platform_.sleeper; }
  OtherApp& other() { return *env_.other; }

  ContractEnv env_;
  Platform platform_;
};

}  // namespace tessary::platform::contract
