/*
 * Answers --help, --version or misuse at once; otherwise runs the application.
 */
#include "app/entry/command_line.h"
#include "app/entry/run_application.h"

int main(int argc, char** argv) {
  if (auto code = tessary::answer_command_line(argc, argv)) return *code;
  return tessary::run_application();
}
