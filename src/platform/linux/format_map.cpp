/*
 * Converts clipboard data between the Windows formats and the X11 targets. read_targets lists the
 * targets to ask for, to_windows turns one received target into the Windows shape, and to_targets
 * goes the other way, producing every target to offer for Windows-shaped data. Text size is
 * checked against max_text before any large conversion.
 */
#include "platform/linux/format_map.h"

#include "formats/bmp_file.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"
#include "platform/linux/html_block.h"
#include "platform/linux/uri_list.h"
#include "platform/types.h"

namespace tessary::x11 {
namespace {

std::string_view as_text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::shared_ptr<const OfferBuffer> share(std::span<const std::uint8_t> b) {
  // Copies the bytes into a new buffer that is shared by every target offered from it.
  return std::make_shared<const OfferBuffer>(b.begin(), b.end());
}
std::shared_ptr<const OfferBuffer> share(std::string_view s) {
  return share(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::optional<Bytes> drop_files_or_none(std::vector<std::string> paths) {
  // A list with no usable paths gives no format at all rather than an empty block.
  if (paths.empty()) return std::nullopt;
  return drop_files_block(paths);
}

Error too_large(std::size_t max_text) {
  // A bound that is a whole number of MiB is reported in MiB: 16777216 gives "16 MiB" and 1000
  // gives "1000 bytes". A bound of 0 also reads as "0 MiB".
  const std::string bound = max_text % (1 << 20) == 0 ? std::to_string(max_text >> 20) + " MiB"
                                                      : std::to_string(max_text) + " bytes";
  return error("as text it passes " + bound);
}

}  // namespace

FormatKind kind_of_name(std::string_view name) {
  if (name == platform::kFormatNameRtf) return FormatKind::rtf;
  if (name == platform::kFormatNameHtml) return FormatKind::html;
  if (name == platform::kFormatNamePng) return FormatKind::png;
  if (name == platform::kFormatNameExcludeFromMonitor) return FormatKind::exclude_monitor;
  if (name == platform::kFormatNameCanIncludeInHistory) return FormatKind::can_include;
  // Any name that is not one of the special registered names travels under its own name.
  return FormatKind::named;
}

std::vector<std::string> read_targets(const FormatSpec& format) {
  switch (format.kind) {
    case FormatKind::unicode_text:
      // Listed best first: UTF-8 targets come before Latin-1 STRING.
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
    // This hint is never read from X11 targets, so there is nothing to ask for.
    case FormatKind::can_include:
      return {};
    case FormatKind::named:
      return {format.name};
  }
  return {};
}

Result<std::optional<Bytes>> to_windows(const FormatSpec& format, std::string_view target, Bytes data,
                                        std::size_t max_text) {
  using Out = std::optional<Bytes>;
  switch (format.kind) {
    case FormatKind::unicode_text: {
      // Only STRING is read as Latin-1; the other text targets are taken as UTF-8. A null block
      // means the text would pass max_text.
      Out block = target == "STRING" ? text_block_from_latin1(data, max_text) : text_block_from_utf8(data, max_text);
      if (!block) return too_large(max_text);
      return block;
    }
    case FormatKind::file_drop:
      // GNOME's own list is tried by target name; everything else in this kind is read as a URI
      // list.
      if (target == "x-special/gnome-copied-files") {
        return drop_files_or_none(paths_from_gnome_copied_files(as_text(data)));
      }
      return drop_files_or_none(paths_from_uri_list(as_text(data)));
    case FormatKind::dib:
      return dib_from_bmp_file(data);
    case FormatKind::html:
      // The decoded size is measured first, so markup too large for the bound is never decoded or
      // wrapped.
      if (decoded_html_size(data) > max_text) return too_large(max_text);
      return Out(html_block_from_target(data));
    case FormatKind::rtf:
    case FormatKind::png:
    case FormatKind::exclude_monitor:
    case FormatKind::named:
      // These formats pass the received bytes through by moving them.
      return Out(std::move(data));
    case FormatKind::can_include:
      return Out();
  }
  return Out();
}

std::vector<TargetData> to_targets(const FormatSpec& format, std::span<const std::uint8_t> data) {
  switch (format.kind) {
    case FormatKind::unicode_text: {
      // The same UTF-8 buffer serves three targets. TEXT is offered with type UTF8_STRING, and
      // STRING gets its own Latin-1 copy.
      std::string text = utf16_block_text(data);
      auto utf8 = share(text);
      return {{"UTF8_STRING", "", utf8},
              {"text/plain;charset=utf-8", "", utf8},
              {"STRING", "", share(utf8_to_latin1(text))},
              {"TEXT", "UTF8_STRING", utf8}};
    }
    case FormatKind::rtf: {
      std::size_t n = data.size();
      while (n > 0 && data[n - 1] == 0) --n;  // the writer's terminating 0
      return {{"text/rtf", "", share(data.first(n))}};
    }
    case FormatKind::html: {
      auto fragment = cf_html_markup(data);
      // Data that does not hold a readable HTML block offers no target.
      if (!fragment) return {};
      return {{"text/html", "", share(*fragment)}};
    }
    case FormatKind::file_drop: {
      auto paths = drop_files_paths(data);
      return {{"text/uri-list", "", share(uri_list_from_paths(paths))},
              {"x-special/gnome-copied-files", "", share(gnome_copied_files_from_paths(paths))}};
    }
    case FormatKind::png:
      return {{"image/png", "", share(data)}};
    case FormatKind::dib: {
      auto header = bmp_file_header(data);
      // When no file header can be made for the data, nothing is offered.
      if (!header) return {};
      auto bmp = std::make_shared<OfferBuffer>();
      bmp->reserve(header->size() + data.size());
      bmp->insert(bmp->end(), header->begin(), header->end());
      bmp->insert(bmp->end(), data.begin(), data.end());
      return {{"image/bmp", "", std::move(bmp)}};
    }
    // These are hints, and they carry no data of their own.
    case FormatKind::exclude_monitor:
    case FormatKind::can_include:
      return {};
    case FormatKind::named:
      return {{format.name, "", share(data)}};
  }
  return {};
}

// Text, HTML and file drops offer several targets and the two hints offer none, so all of them
// fall to the default and give no single target.
std::optional<std::string> single_target(const FormatSpec& format) {
  switch (format.kind) {
    case FormatKind::dib:
      return "image/bmp";
    case FormatKind::png:
      return "image/png";
    case FormatKind::rtf:
      return "text/rtf";
    case FormatKind::named:
      return format.name;
    default:
      return std::nullopt;
  }
}

}  // namespace tessary::x11
