/*
 * Declares FakeOtherApp, the contract's OtherApp over a FakeClipboard that it borrows by
 * reference, so the clipboard has to outlive it, as it does when both sit in one FakeBackend.
 */
#pragma once
// Another application on the fake clipboard, writing the formats the way
// desktop applications do.

#include "contract/clipboard_contract.h"
#include "platform/fake/fake_platform.h"

namespace tessary::platform {

class FakeOtherApp final : public contract::OtherApp {
 public:
  explicit FakeOtherApp(FakeClipboard& clipboard) : clipboard_(clipboard) {}

  void copy_text(std::string_view utf8) override;
  void copy_html(std::string_view fragment) override;
  void copy_rtf(std::string_view rtf) override;
  void copy_files(const std::vector<std::string>& paths) override;
  void copy_png(std::span<const std::uint8_t> png) override;
  void copy_secret(std::string_view utf8) override;
  void quit() override;
  void select_text(std::string_view utf8) override;
  void select_nothing() override;
  WindowHandle window() override { return kWindow; }
  std::optional<std::string> paste_primary() override;
  std::optional<std::string> sync_tool_reads_primary() override;

  std::optional<std::string> paste_text() override;
  std::optional<std::string> paste_html() override;
  std::optional<std::string> paste_rtf() override;
  std::optional<std::vector<std::string>> paste_files() override;
  std::optional<std::vector<std::uint8_t>> paste_png() override;

 private:
  // kWindow is what window() reports and the requestor for paste_primary; kSyncTool is a second
  // requestor, used only by sync_tool_reads_primary.
  static constexpr WindowHandle kWindow = 0x4400001;
  static constexpr WindowHandle kSyncTool = 0x5600001;
  // Not owned; every call on this object acts directly on the shared clipboard.
  FakeClipboard& clipboard_;
};

}  // namespace tessary::platform
