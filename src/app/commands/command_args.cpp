/*
 * Parses a command's JSON arguments once into a map from each top-level key to the offset and
 * length of its raw value text. Single values are then read from that text on demand with the JSON
 * cursor. Each reader turns a wrongly typed value, and all but optional_text a missing one, into
 * the argument error built by invalid.
 */
#include "app/commands/command_args.h"

#include "state/json_cursor.h"

namespace tessary {

namespace {

constexpr std::string_view kClipIdName = "u64";
constexpr std::string_view kBooleanName = "a boolean";
constexpr std::string_view kTextName = "a string";

}  // namespace

// Any departure from a flat, well-formed object returns early with values_ left empty, so every
// key then reads as missing; the cursor walks the owned copy json_, which the stored offsets
// index.
CommandArgs::CommandArgs(std::string_view command, std::string_view json) : command_(command), json_(json) {
  json::Cursor in(json_);
  in.skip_space();
  if (in.peek() != '{') return;
  in.advance();
  in.skip_space();
  // An empty object {} also leaves values_ empty.
  if (in.peek() == '}') return;
  decltype(values_) found;
  for (;;) {
    in.skip_space();
    if (in.peek() != '"') return;
    auto key = in.string();
    if (!key) return;
    in.skip_space();
    if (in.peek() != ':') return;
    in.advance();
    in.skip_space();
    const std::size_t start = in.position();
    // start and the position after skip_value bracket the value's exact text: for {"id": 7} the
    // entry for id is offset 7, length 1.
    if (!in.skip_value(1)) return;
    found[*key] = {start, in.position() - start};
    in.skip_space();
    const char c = in.peek();
    // The character after the value is consumed before it is tested: a closing brace ends the
    // object, a comma starts the next pair, anything else abandons the parse.
    in.advance();
    if (c == '}') break;
    if (c != ',') return;
  }
  // Only a whole, well-formed object counts.
  values_ = std::move(found);
}

std::optional<std::string_view> CommandArgs::raw(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return std::string_view(json_).substr(it->second.first, it->second.second);
}

Error CommandArgs::invalid(std::string_view key, const std::string& cause) const {
  return error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + cause);
}

Error CommandArgs::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Result<std::uint64_t> CommandArgs::clip_id(std::string_view key) const {
  auto text = raw(key);
  if (!text) return missing(key);
  json::Cursor in(*text);
  const char c = in.peek();
  // Only text that starts like a JSON number goes to the number parser; negative whole numbers and
  // floating values get separate messages.
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto n = in.number();
    if (!n) return invalid(key, n.error());
    switch (n->kind) {
      case json::Number::Kind::unsigned_int: return n->u;
      case json::Number::Kind::negative_int:
        return invalid(key, "invalid value: " + json::describe_number(*n) + ", expected " + std::string(kClipIdName));
      case json::Number::Kind::floating:
        return invalid(key, json::invalid_type(json::describe_number(*n), kClipIdName).text);
    }
  }
  // Anything else, such as a quoted "7", is rejected by its JSON type rather than read as a
  // number.
  auto what = in.describe_value();
  if (!what) return invalid(key, what.error());
  return invalid(key, json::invalid_type(*what, kClipIdName).text);
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto text = raw(key);
  if (!text) return missing(key);
  // The raw text is compared exactly, so only the bare literals true and false match; any other
  // value is described by its type.
  if (*text == "true") return true;
  if (*text == "false") return false;
  json::Cursor in(*text);
  auto what = in.describe_value();
  if (!what) return invalid(key, what.error());
  return invalid(key, json::invalid_type(*what, kBooleanName).text);
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  auto text = raw(key);
  // Unlike the other readers, an absent key is not an error here.
  if (!text || *text == "null") return std::optional<std::string>();
  json::Cursor in(*text);
  if (in.peek() == '"') {
    auto s = in.string();
    if (!s) return invalid(key, s.error());
    return std::optional<std::string>(std::move(*s));
  }
  auto what = in.describe_value();
  if (!what) return invalid(key, what.error());
  return invalid(key, json::invalid_type(*what, kTextName).text);
}

Result<Settings> CommandArgs::settings(std::string_view key) const {
  auto text = raw(key);
  if (!text) return missing(key);
  // The settings parser gets the value's raw text, and its error is wrapped with this key and
  // command.
  auto read = parse_settings(*text);
  if (!read) return invalid(key, read.error());
  return std::move(*read);
}

}  // namespace tessary
