// Shortcut texts come from "settings.json" and from the page.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shell/accelerator.h"

using namespace tessary;

namespace {

// Each byte passes through unsigned char, so bytes above 0x7F never reach tolower or toupper as
// negative values, which the ctype functions do not accept.
std::string with_case(std::string_view text, int (*change)(int)) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [change](unsigned char c) { return static_cast<char>(change(c)); });
  return out;
}

}  // namespace

// A parsed shortcut must have a nonzero keysym, modifiers below 16 and a non-empty description,
// and a failure must carry a message. The lowercased and the uppercased text must then succeed or
// fail alike, and give an equal shortcut when they succeed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = shell::parse_accelerator(text);
  if (parsed) {
    FUZZ_CHECK(parsed->keysym != 0);
    FUZZ_CHECK(parsed->modifiers < 16);
    FUZZ_CHECK(!shell::describe(*parsed).empty());
  } else {
    FUZZ_CHECK(!parsed.error().empty());
  }
  // Case never matters.
  for (auto change : {&::tolower, &::toupper}) {
    const auto other = shell::parse_accelerator(with_case(text, change));
    FUZZ_CHECK(other.ok() == parsed.ok());
    if (parsed) FUZZ_CHECK(*other == *parsed);
  }
  return 0;
}
