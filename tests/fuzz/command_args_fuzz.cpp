// The arguments the page sends with a command.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "app/commands/command_args.h"

using namespace tessary;

namespace {

template <typename T>
void check_reading(const Result<T>& r) {
  if (!r) FUZZ_CHECK(r.error().starts_with("invalid args `"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const CommandArgs args("update_settings", json);
  check_reading(args.clip_id("id"));
  check_reading(args.boolean("pinned"));
  check_reading(args.optional_text("action"));
  const Result<Settings> settings = args.settings("settings");
  check_reading(settings);
  if (settings) {
    // What was accepted is what the settings reader gives for it.
    const Result<Settings> again = parse_settings(serialize_settings(*settings));
    FUZZ_CHECK(again && *again == *settings);
  }
  return 0;
}
