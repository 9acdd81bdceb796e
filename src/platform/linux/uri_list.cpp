/*
 * Parses and builds file lists made of file: URIs. Text is split into lines with any trailing CR
 * and NUL removed, and empty and comment lines are skipped. Each remaining line goes through
 * path_of, which keeps only local absolute paths and percent-decodes them. Building goes the other
 * way through file_uri, which escapes every byte outside a small unreserved set.
 */
#include "platform/linux/uri_list.h"

#include <optional>

#include "base/text.h"

namespace tessary::x11 {
namespace {

// The value of one hex digit in either case, or -1 for any other character.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Runs once per path of lists that may hold a hundred thousand: written
// through a pointer, and copied again only when it needs mending.
std::string percent_decode(std::string_view s) {
  // Decoded text is never longer than its input, so this buffer is sized once and trimmed at the
  // end.
  std::string out(s.size(), '\0');
  char* o = out.data();
  for (const char *p = s.data(), *end = s.data() + s.size(); p < end;) {
    // Needs the '%' plus two more characters; a '%' not followed by two hex digits is copied as it
    // is, so "100%" stays "100%".
    if (*p == '%' && end - p > 2) {
      int hi = hex(p[1]), lo = hex(p[2]);
      if (hi >= 0 && lo >= 0) {
        *o++ = static_cast<char>(hi * 16 + lo);
        p += 3;
        continue;
      }
    }
    *o++ = *p++;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  // Decoded bytes such as "%FF" may not be UTF-8; only then is a mended copy made.
  return is_valid_utf8(out) ? out : sanitize_utf8(out);
}

std::optional<std::string> path_of(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // OR-ing with 0x20 lowers an ASCII capital, so "FILE:" matches.
    if (static_cast<char>(uri[i] | 0x20) != scheme[i]) return std::nullopt;  // any case
  }
  std::string_view rest = uri.substr(scheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  // A query or fragment is cut off before decoding, so an encoded "%23" still comes out as '#' in
  // the path.
  std::size_t cut = rest.find_first_of("?#");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string path = percent_decode(rest);
  // A NUL ends a path wherever paths travel as C strings (the file-drop
  // block among them), so "/x%00/etc/shadow" would become two paths.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // The last line may lack a newline; a final newline adds no empty line, because the loop stops
    // at the end of the text.
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> paths_of(const std::vector<std::string_view>& uris) {
  std::vector<std::string> out;
  for (std::string_view line : uris) {
    if (line.empty() || line.front() == '#') continue;
    if (auto p = path_of(line)) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view text) { return paths_of(lines(text)); }

std::vector<std::string> paths_from_gnome_copied_files(std::string_view text) {
  std::vector<std::string_view> all = lines(text);
  // Without the leading verb the whole text is rejected rather than read as a plain list.
  if (all.empty() || (all.front() != "copy" && all.front() != "cut")) return {};
  all.erase(all.begin());
  return paths_of(all);
}

std::string file_uri(std::string_view path) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string uri_list_from_paths(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out.append(file_uri(p)).append("\r\n");
  return out;
}

std::string gnome_copied_files_from_paths(const std::vector<std::string>& paths) {
  std::string out = "copy";
  // URIs are joined by a bare LF, with no newline after the last one.
  for (const auto& p : paths) out.append("\n").append(file_uri(p));
  return out;
}

}  // namespace tessary::x11
