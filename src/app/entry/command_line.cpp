/*
 * Reads the process arguments into one of run, help, version or misuse, and answers every case but
 * run by printing and giving an exit code: 0 when printed, 1 when stdout failed, 2 on misuse with
 * the error and usage on stderr. main calls answer_command_line first and starts the program only
 * when it returns nothing.
 */
#include "app/entry/command_line.h"

#include <cstdio>

#include "app/setup/app_setup.h"
#include "platform/xdg_dirs.h"

namespace tessary {
namespace {

// Exit code 1 when the text could not be written (a closed or full output).
int printed(const std::string& text) {
  // A negative result is fputs's EOF; the flush still runs, and a failing flush also gives 1.
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args) {
  // An argument the program does not take is a mistake whatever comes with
  // it: acting on the rest would hide it.
  for (const std::string& arg : args) {
    // Known options are skipped so the loop stops at the first argument it cannot take; for
    // example `--help foo` is a misuse naming 'foo'.
    if (arg == "--help" || arg == "--version") continue;
    // A lone "-" does not count as an option and is reported as an unexpected argument.
    if (arg.size() > 1 && arg[0] == '-') return {CommandLine::Action::misuse, "unknown option '" + arg + "'"};
    return {CommandLine::Action::misuse, "unexpected argument '" + arg + "'"};
  }
  // No arguments means the program starts normally.
  if (args.empty()) return {};
  if (args.front() == "--help") return {CommandLine::Action::help, {}};
  // With only known options left, the first decides: `--version --help` prints the version.
  return {CommandLine::Action::version, {}};
}

std::string usage_text(const std::filesystem::path& data_folder) {
  const std::string folder = data_folder.string() + "/";
  return "Usage: tessary [--help | --version]\n"
         "\n"
         "Tessary keeps a history of what you copy (texts, images, file lists) and pastes\n"
         "it back into the application you were using. It runs in the background with a\n"
         "tray icon; its shortcut (Ctrl+Shift+V by default) or running tessary again\n"
         "shows or hides its panel.\n"
         "\n"
         "Options:\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "History, images and settings: " + folder + "\n" +
         "Log: " + folder + "tessary.log\n";
}

std::optional<int> answer_command_line(int argc, char** argv) {
  // argv[0] is the program's name and is skipped; an argc of 0 gives an empty list, which means
  // run.
  const CommandLine line = read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  const std::filesystem::path folder = platform::xdg_data_home() / std::string(kAppIdentifier);
  switch (line.action) {
    case CommandLine::Action::run:
      return std::nullopt;
    case CommandLine::Action::help:
      return printed(usage_text(folder));
    case CommandLine::Action::version:
      return printed("tessary " TESSARY_VERSION "\n");
    case CommandLine::Action::misuse:
      std::fprintf(stderr, "tessary: %s\n%s", line.problem.c_str(), usage_text(folder).c_str());
      return 2;
  }
  // Reached only for a value outside the four actions.
  return 2;
}

}  // namespace tessary
