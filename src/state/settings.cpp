/*
 * Reads, writes and preserves the settings file as JSON, with kFields naming each key, its JSON
 * type and the Settings member it maps to. parse_settings accepts an object keyed by name or an
 * array taken by position. Both forms check exact types and leave unlisted fields at their
 * defaults. serialize_settings and settings_file_text write keys in kFields order.
 * write_settings_file writes a temporary file, forces it to disk, renames it over the real name
 * and then syncs the folder. keep_invalid_settings saves an unreadable file under a ".invalid"
 * name.
 */
#include "state/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/private_folder.h"
#include "base/read_file.h"
#include "base/text.h"
#include "state/json_cursor.h"

namespace tessary {
namespace {

enum class FieldType { text, flag, count };

struct Field {
  std::string_view key;
  FieldType type;
  // Only the member pointer matching type is set; the other two stay null.
  std::string Settings::*text = nullptr;
  bool Settings::*flag = nullptr;
  std::uint64_t Settings::*count = nullptr;
};

// Declaration order: the order of both JSON forms and of the array form.
const std::array<Field, 11> kFields = {{
    {"shortcut", FieldType::text, &Settings::shortcut},
    {"launchAtLogin", FieldType::flag, nullptr, &Settings::launch_at_login},
    {"autoPaste", FieldType::flag, nullptr, &Settings::auto_paste},
    {"captureImages", FieldType::flag, nullptr, &Settings::capture_images},
    {"showPreview", FieldType::flag, nullptr, &Settings::show_preview},
    {"historyLimit", FieldType::count, nullptr, nullptr, &Settings::history_limit},
    {"copyScreenshots", FieldType::flag, nullptr, &Settings::copy_screenshots},
    {"linkPreviews", FieldType::flag, nullptr, &Settings::link_previews},
    {"recognizeText", FieldType::flag, nullptr, &Settings::recognize_text},
    {"maskSensitive", FieldType::flag, nullptr, &Settings::mask_sensitive},
    {"showInScreenSharing", FieldType::flag, nullptr, &Settings::show_in_screen_sharing},
}};

constexpr std::string_view kRecordName = "struct Settings";

// Reads the value of one field with its exact JSON type.
Status read_field(json::Cursor& in, const Field& field, Settings& out) {
  in.skip_space();
  const char c = in.peek();
  switch (field.type) {
    case FieldType::text:
      if (c == '"') {
        auto s = in.string();
        if (!s) return Error{s.error()};
        out.*field.text = std::move(*s);
        return {};
      }
      break;
    case FieldType::flag:
      if (c == 't' || c == 'f') {
        const bool value = c == 't';
        if (auto s = in.literal(value ? "true" : "false"); !s) return s;
        out.*field.flag = value;
        return {};
      }
      break;
    case FieldType::count:
      if (c == '-' || (c >= '0' && c <= '9')) {
        auto n = in.number();
        if (!n) return Error{n.error()};
        if (n->kind == json::Number::Kind::unsigned_int) {
          out.*field.count = n->u;
          return {};
        }
        // A negative integer has the right JSON type but the wrong value: -1 gives "invalid value:
        // integer `-1`, expected u64". A floating point such as 1.5 is an invalid type instead.
        if (n->kind == json::Number::Kind::negative_int) {
          return error("invalid value: " + json::describe_number(*n) + ", expected u64");
        }
        return json::invalid_type(json::describe_number(*n), "u64");
      }
      break;
  }
  auto what = in.describe_value();
  if (!what) return Error{what.error()};
  switch (field.type) {
    case FieldType::text: return json::invalid_type(*what, "a string");
    case FieldType::flag: return json::invalid_type(*what, "a boolean");
    case FieldType::count: return json::invalid_type(*what, "u64");
  }
  return {};
}

// Fields are written into out as they are read, and keys left out keep the defaults out already
// had. On error the caller discards out, so fields already written do not survive.
Status read_object(json::Cursor& in, Settings& out) {
  in.advance();  // '{'
  // Tracks only known keys: an unknown key given twice is skipped both times, while a known key
  // given twice fails.
  std::array<bool, kFields.size()> seen{};
  in.skip_space();
  if (in.peek() == '}') {
    in.advance();
    return {};
  }
  for (;;) {
    in.skip_space();
    if (in.at_end()) return in.syntax("EOF while parsing an object");
    if (in.peek() != '"') return in.syntax("key must be a string");
    auto key = in.string();
    if (!key) return Error{key.error()};
    in.skip_space();
    if (in.at_end()) return in.syntax("EOF while parsing an object");
    if (in.peek() != ':') return in.syntax("expected `:`");
    in.advance();
    std::size_t index = 0;
    while (index < kFields.size() && kFields[index].key != *key) ++index;
    if (index == kFields.size()) {
      // An unknown key's value is still fully checked, with depth starting at 2 so it counts as
      // nested inside the record.
      if (auto s = in.skip_value(2); !s) return s;
    } else {
      if (seen[index]) return error("duplicate field `" + *key + "`");
      seen[index] = true;
      if (auto s = read_field(in, kFields[index], out); !s) return s;
    }
    in.skip_space();
    if (in.at_end()) return in.syntax("EOF while parsing an object");
    const char c = in.peek();
    // Consumes the separator before testing it, so after '}' the cursor already stands past the
    // object for the trailing-character check.
    in.advance();
    if (c == '}') return {};
    if (c != ',') return in.syntax("expected `,` or `}`");
  }
}

// Elements map to kFields by position, so an array of three sets shortcut, launchAtLogin and
// autoPaste and leaves the rest at their defaults.
Status read_array(json::Cursor& in, Settings& out) {
  in.advance();  // '['
  in.skip_space();
  if (in.peek() == ']') {
    in.advance();
    return {};
  }
  std::size_t count = 0;
  for (;;) {
    if (count < kFields.size()) {
      if (auto s = read_field(in, kFields[count], out); !s) return s;
    } else {
      // Elements beyond the table are still checked and counted, so the length error below reports
      // the real total.
      if (auto s = in.skip_value(2); !s) return s;
    }
    ++count;
    in.skip_space();
    if (in.at_end()) return in.syntax("EOF while parsing a list");
    const char c = in.peek();
    in.advance();
    if (c == ']') break;
    if (c != ',') return in.syntax("expected `,` or `]`");
  }
  if (count > kFields.size()) {
    // With 12 elements the message is "invalid length 12, expected fewer elements in array".
    return error("invalid length " + std::to_string(count) + ", expected fewer elements in array");
  }
  return {};
}

void append_value(std::string& out, const Field& field, const Settings& s) {
  switch (field.type) {
    case FieldType::text: append_json_string(out, s.*field.text); break;
    case FieldType::flag: out += (s.*field.flag) ? "true" : "false"; break;
    case FieldType::count: out += std::to_string(s.*field.count); break;
  }
}

// Pairs the system's description of err with its number, for example "No such file or directory
// (os error 2)".
std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Status write_all_durably(const std::filesystem::path& path, std::string_view data) {
  // Made afresh: whatever an older write left in its place, a link
  // included, is replaced and never written through.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return error(os_error_text(errno));
  // O_EXCL makes open fail if anything appeared at path between the unlink and this call, rather
  // than reuse it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return error(os_error_text(errno));
  // Readable and writable by the user whatever the umask.
  (void)::fchmod(fd, 0600);
  // A write may take only part of the data, so the loop drops what was written and retries the
  // rest, and retries after EINTR.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return error(os_error_text(err));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data must be on disk before the rename makes it "settings.json";
  // otherwise a power loss can leave an empty file under the real name.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return error(os_error_text(err));
  }
  // A failing close is reported too, since a write error can surface there.
  if (::close(fd) != 0) return error(os_error_text(errno));
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  // An empty parent path means the file sits in the current directory.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

}  // namespace

// The UTF-8 check runs over the whole text before any parsing. A top-level value other than an
// object or array is named in the error: "true" gives "invalid type: boolean `true`, expected
// struct Settings".
Result<Settings> parse_settings(std::string_view text) {
  if (!is_valid_utf8(text)) return error("stream did not contain valid UTF-8");
  json::Cursor in(text);
  Settings out;
  in.skip_space();
  const char c = in.peek();
  Status read;
  if (c == '{') {
    read = read_object(in, out);
  } else if (c == '[') {
    read = read_array(in, out);
  } else {
    auto what = in.describe_value();
    if (!what) return Error{what.error()};
    return json::invalid_type(*what, kRecordName);
  }
  if (!read) return Error{read.error()};
  in.skip_space();
  // Only white space may follow the record: "{} {}" fails with trailing characters.
  if (!in.at_end()) return in.syntax("trailing characters");
  return out;
}

SettingsRead read_settings_file(const std::filesystem::path& path) {
  int err = 0;
  const Result<std::string> text = read_file(path, &err, kMaxSettingsFileBytes);
  if (!text) {
    // A missing file is not a problem: the result is a default-constructed SettingsRead.
    if (err == ENOENT) return {};
    // The limit is reported in whole MiB by shifting bytes right by 20.
    if (err == EFBIG) return {Settings{}, "it is larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MiB"};
    return {Settings{}, err ? os_error_text(err) : text.error()};
  }
  auto parsed = parse_settings(*text);
  // On a parse error the settings fall back to defaults and the error text explains why.
  if (!parsed) return {Settings{}, parsed.error()};
  return {std::move(*parsed), std::nullopt};
}

Settings read_settings(const std::filesystem::path& path) { return read_settings_file(path).settings; }

// Appends ".invalid" to the whole name: "settings.json" becomes "settings.json.invalid". A file
// too large to read is renamed (true in the result), and the original name is then free. Any other
// file is copied durably (false), and the original stays in place.
Result<KeptSettings> keep_invalid_settings(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy += ".invalid";
  int err = 0;
  const Result<std::string> text = read_file(path, &err, kMaxSettingsFileBytes);
  if (!text && err == EFBIG) {
    if (::rename(path.c_str(), copy.c_str()) != 0) return error(os_error_text(errno));
    // As private as a copy would be; a link moved there is left as it is.
    (void)narrow_private_file(copy);
    return KeptSettings{copy, true};
  }
  if (!text) return error(err ? os_error_text(err) : text.error());
  if (Status s = write_all_durably(copy, *text); !s) return Error{s.error()};
  return KeptSettings{copy, false};
}

// Compact one-line form, one key per field in kFields order, with no white space.
std::string serialize_settings(const Settings& settings) {
  std::string out = "{";
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, kFields[i].key);
    out += ':';
    append_value(out, kFields[i], settings);
  }
  out += '}';
  return out;
}

// The on-disk form: one key per line, indented two spaces, with no newline after the closing
// brace.
std::string settings_file_text(const Settings& settings) {
  std::string out = "{";
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    append_json_string(out, kFields[i].key);
    out += ": ";
    append_value(out, kFields[i], settings);
  }
  out += "\n}";
  return out;
}

// replace_extension swaps only the last extension: "settings.json" and "settings" both become
// "settings.json.tmp".
std::filesystem::path json_tmp_path(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp.replace_extension("json.tmp");
  return tmp;
}

// Creates missing parent folders first. rename replaces the old file in one step, so readers see
// either the old text or the new, never a partial write. If the rename fails, the temporary file
// is left behind.
Status write_settings_file(const Settings& settings, const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return error(os_error_text(ec.value()));
  }
  const std::filesystem::path tmp = json_tmp_path(path);
  if (auto s = write_all_durably(tmp, settings_file_text(settings)); !s) return s;
  if (::rename(tmp.c_str(), path.c_str()) != 0) return error(os_error_text(errno));
  // Makes the rename itself survive a power loss.
  sync_folder(folder);
  return {};
}

}  // namespace tessary
