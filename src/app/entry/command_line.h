#pragma once
// The tessary command's options, read before anything starts: --help and
// --version answer at once, without a display, the data folder or a running
// instance; an argument the program does not take ends it with usage.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct CommandLine {
  enum class Action { run, help, version, misuse };
  Action action = Action::run;
  // For misuse: the one-line error.
  std::string problem;
};

// The arguments after the program's name: the first unknown one is a
// misuse; otherwise the first one decides.
CommandLine read_command_line(const std::vector<std::string>& args);

// What --help prints: what the program does, its options, and where its
// data and log are.
std::string usage_text(const std::filesystem::path& data_folder);

// Prints what the command line asks for and gives the exit code, or nothing
// when the program is to start.
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace tessary
