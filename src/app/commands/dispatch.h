#pragma once
// The command handler: selects one of the program's commands by its exact
// name, runs it and answers the call once. The shell's own operations never
// get here, and the program's commands need no permission.

#include <string>
#include <string_view>

#include "app/app.h"
#include "app/commands/invoke.h"

namespace tessary {

// False, without an answer, for a name that is none of the program's
// commands. UI thread: the synchronous commands run to their end inside;
// `paste_clip` and `open_settings` become tasks on the shared runtime.
bool dispatch_invoke(App& app, CommandInvoke invoke);

// The shell's answer for a name that nothing handles.
std::string command_not_found_text(std::string_view name);

}  // namespace tessary
