#pragma once
// The arguments of one command call and the readers for each argument kind.
// Errors are the page-facing argument error:
// "invalid args `{key}` for command `{command}`: {cause}".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "state/settings.h"

namespace tessary {

class CommandArgs {
 public:
  // `json` should be an object; anything else reads as no arguments. A key
  // given twice keeps its last value.
  CommandArgs(std::string_view command, std::string_view json);

  // A JSON number that is a whole number from 0 to 2^64 - 1, written
  // without fraction or exponent.
  Result<std::uint64_t> clip_id(std::string_view key) const;
  // `true` or `false`.
  Result<bool> boolean(std::string_view key) const;
  // A string; null and an absent key both give nothing.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // The settings record, read from the value's own text.
  Result<Settings> settings(std::string_view key) const;

 private:
  // The raw JSON text of the key's value.
  std::optional<std::string_view> raw(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error invalid(std::string_view key, const std::string& cause) const;

  std::string command_;
  std::string json_;
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> values_;
};

}  // namespace tessary
