#include "platform/linux/format_map.h"

#include "base/text.h"
#include "platform/linux/bmp_file.h"
#include "platform/linux/drop_files.h"
#include "platform/linux/html_block.h"
#include "platform/linux/uri_list.h"
#include "platform/types.h"

namespace tessary::x11 {
namespace {

std::string_view as_text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::optional<Bytes> drop_files_or_none(std::vector<std::string> paths) {
  if (paths.empty()) return std::nullopt;
  return drop_files_from_paths(paths);
}

}  // namespace

FormatKind kind_of_name(std::string_view name) {
  if (name == platform::kFormatNameRtf) return FormatKind::rtf;
  if (name == platform::kFormatNameHtml) return FormatKind::html;
  if (name == platform::kFormatNamePng) return FormatKind::png;
  if (name == platform::kFormatNameExcludeFromMonitor) return FormatKind::exclude_monitor;
  if (name == platform::kFormatNameCanIncludeInHistory) return FormatKind::can_include;
  return FormatKind::named;
}

std::vector<std::string> read_targets(const FormatSpec& format) {
  switch (format.kind) {
    case FormatKind::unicode_text:
      return {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};
    case FormatKind::file_drop:
      return {"text/uri-list", "x-special/gnome-copied-files"};
    case FormatKind::dib:
      return {"image/bmp"};
    case FormatKind::rtf:
      return {"text/rtf", "application/rtf"};
    case FormatKind::html:
      return {"text/html"};
    case FormatKind::png:
      return {"image/png"};
    case FormatKind::exclude_monitor:
      return {kPasswordHintTarget};
    case FormatKind::can_include:
      return {};
    case FormatKind::named:
      return {format.name};
  }
  return {};
}

std::optional<Bytes> to_windows(const FormatSpec& format, std::string_view target,
                                std::span<const std::uint8_t> data) {
  switch (format.kind) {
    case FormatKind::unicode_text:
      if (target == "STRING") return utf8_to_utf16_block(latin1_to_utf8(data));
      return utf8_to_utf16_block(sanitize_utf8(as_text(data)));
    case FormatKind::file_drop:
      if (target == "x-special/gnome-copied-files") {
        return drop_files_or_none(paths_from_gnome_copied_files(as_text(data)));
      }
      return drop_files_or_none(paths_from_uri_list(as_text(data)));
    case FormatKind::dib:
      return dib_from_bmp_file(data);
    case FormatKind::html:
      return html_block_from_fragment(decode_html_target(data));
    case FormatKind::rtf:
    case FormatKind::png:
    case FormatKind::exclude_monitor:
    case FormatKind::named:
      return Bytes(data.begin(), data.end());
    case FormatKind::can_include:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<TargetData> to_targets(const FormatSpec& format, std::span<const std::uint8_t> data) {
  switch (format.kind) {
    case FormatKind::unicode_text: {
      std::string text = utf16_block_to_utf8(data);
      return {{"UTF8_STRING", "", bytes_of(text)},
              {"text/plain;charset=utf-8", "", bytes_of(text)},
              {"STRING", "", utf8_to_latin1(text)},
              {"TEXT", "UTF8_STRING", bytes_of(text)}};
    }
    case FormatKind::rtf: {
      std::size_t n = data.size();
      while (n > 0 && data[n - 1] == 0) --n;  // the writer's terminating 0
      return {{"text/rtf", "", Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n))}};
    }
    case FormatKind::html: {
      auto fragment = fragment_from_html_block(data);
      if (!fragment) return {};
      return {{"text/html", "", bytes_of(*fragment)}};
    }
    case FormatKind::file_drop: {
      auto paths = paths_from_drop_files(data);
      return {{"text/uri-list", "", bytes_of(uri_list_from_paths(paths))},
              {"x-special/gnome-copied-files", "", bytes_of(gnome_copied_files_from_paths(paths))}};
    }
    case FormatKind::png:
      return {{"image/png", "", Bytes(data.begin(), data.end())}};
    case FormatKind::dib: {
      auto bmp = bmp_file_from_dib(data);
      if (!bmp) return {};
      return {{"image/bmp", "", std::move(*bmp)}};
    }
    case FormatKind::exclude_monitor:
    case FormatKind::can_include:
      return {};
    case FormatKind::named:
      return {{format.name, "", Bytes(data.begin(), data.end())}};
  }
  return {};
}

bool is_secret_hint(std::span<const std::uint8_t> data) {
  std::string text = sanitize_utf8(as_text(data));
  std::string_view s = trim_unicode_space(text);
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  return s == "secret";
}

}  // namespace tessary::x11
