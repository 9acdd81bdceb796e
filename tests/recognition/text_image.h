#pragma once
// Images of text for the recognition tests and benchmarks, drawn by
// ImageMagick's convert.

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tessary::testing_support {

struct TextLayout {
  std::string size = "400x120";  // canvas, width x height
  int pointsize = 36;
  int first_baseline = 50;
  int line_step = 50;
};

// Black DejaVu Sans, one line per entry, on a white canvas, as RGBA PNG.
// False when ImageMagick is missing or failed.
inline bool render_text_png(const std::filesystem::path& out, const std::vector<std::string>& lines,
                            const TextLayout& layout = {}) {
  std::vector<std::string> args{"convert", "-size", layout.size, "xc:white", "-fill", "black",
                                "-font", "DejaVu-Sans", "-pointsize", std::to_string(layout.pointsize)};
  int y = layout.first_baseline;
  for (const auto& line : lines) {
    args.insert(args.end(), {"-annotate", "+20+" + std::to_string(y), line});
    y += layout.line_step;
  }
  args.push_back("PNG32:" + out.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(out);
}

}  // namespace tessary::testing_support
