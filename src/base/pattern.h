#pragma once
// Regular expressions built into the program. One that does not compile is
// a defect of the build, not of the input: a fatal stop.

#include <string>

namespace re2 {
class RE2;
}

namespace tessary {

// Compiled once and kept for the life of the process.
const re2::RE2& compile_pattern(const std::string& pattern);

}  // namespace tessary
