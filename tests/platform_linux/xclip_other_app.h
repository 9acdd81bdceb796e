#pragma once
// Another application on the X desktop: xclip for single-target copies and
// the pastes of the clipboard, a small Tk program for the password manager's
// two-target copy, a window of its own for pastes of the primary selection,
// and xclip again for a selection sync tool beside it.

#include <memory>
#include <optional>
#include <vector>

#include "child_process.h"
#include "paste_window.h"
#include "contract/clipboard_contract.h"

namespace tessary::testing {

class XclipOtherApp final : public platform::contract::OtherApp {
 public:
  // `ours` tells when a copy has been counted.
  explicit XclipOtherApp(platform::Clipboard& ours) : ours_(ours) {}

  void copy_text(std::string_view utf8) override;
  void copy_html(std::string_view fragment) override;
  void copy_rtf(std::string_view rtf) override;
  void copy_files(const std::vector<std::string>& paths) override;
  void copy_png(std::span<const std::uint8_t> png) override;
  void copy_secret(std::string_view utf8) override;
  void quit() override;
  void select_text(std::string_view utf8) override;
  void select_nothing() override;
  platform::WindowHandle window() override;
  std::optional<std::string> paste_primary() override;
  std::optional<std::string> sync_tool_reads_primary() override;

  std::optional<std::string> paste_text() override;
  std::optional<std::string> paste_html() override;
  std::optional<std::string> paste_rtf() override;
  std::optional<std::vector<std::string>> paste_files() override;
  std::optional<std::vector<std::uint8_t>> paste_png() override;

 private:
  // Starts the owner and waits until our side has counted the change and
  // `target` gives `expected`, so a change by anyone else cannot pass for it.
  void own(std::vector<std::string> argv, std::string_view data, const std::string& target,
           std::string_view expected);

  PasteWindow* paste_window();

  platform::Clipboard& ours_;
  std::unique_ptr<PasteWindow> paste_window_;
  std::vector<ChildProcess> owners_;
  std::vector<ChildProcess> selections_;  // owners of PRIMARY
};

}  // namespace tessary::testing
