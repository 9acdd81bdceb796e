// "settings.json" and the `settings` argument of update_settings.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "state/settings.h"

using namespace tessary;

namespace {

struct TempFile {
  std::string path = "/tmp/tessary-fuzz-settings-" + std::to_string(::getpid()) + ".json";
  ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text({data, size});
  const Result<Settings> parsed = parse_settings(text);
  if (parsed) {
    // Whatever was accepted reads back the same from both written forms.
    const Result<Settings> compact = parse_settings(serialize_settings(*parsed));
    FUZZ_CHECK(compact && *compact == *parsed);
    const Result<Settings> file = parse_settings(settings_file_text(*parsed));
    FUZZ_CHECK(file && *file == *parsed);
  } else {
    FUZZ_CHECK(!parsed.error().empty());
  }

  // The file reader follows the same rules and falls back to the defaults.
  static const TempFile file_path;
  const std::string& path = file_path.path;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  FUZZ_CHECK(read_settings(path) == (parsed ? *parsed : Settings{}));
  return 0;
}
