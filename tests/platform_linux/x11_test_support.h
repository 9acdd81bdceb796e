#pragma once
// Shared pieces of the X tests: waiting for a condition, test data, and
// xclip as the other application.

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "child_process.h"

namespace tessary::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Bytes that do not compress and contain every value, NUL included.
inline std::string noise(std::size_t size, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// A Tk window (class argv[1], title argv[2]) with a text field that has the
// focus; it prints the field's content whenever it changes.
inline constexpr const char* kTkField = R"(
import sys, tkinter
root = tkinter.Tk(className=sys.argv[1])
root.title(sys.argv[2])
field = tkinter.Entry(root)
field.pack()
field.focus_set()
last = None
def report():
    global last
    if field.get() != last:
        last = field.get()
        print("field:" + last + "|", flush=True)
    root.after(10, report)
report()
root.mainloop()
)";

// xclip owning the clipboard with one target, in the foreground so that it
// can be ended by its pid.
inline std::optional<ChildProcess> xclip_copy(const std::string& target, const std::string& data) {
  return ChildProcess::start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, data);
}

inline std::optional<std::string> xclip_paste(const std::string& target) {
  return run_output({"xclip", "-o", "-selection", "clipboard", "-t", target}, {}, std::chrono::seconds(20));
}

}  // namespace tessary::testing
