#pragma once
// The program's command handler as the shell calls it: the shell's invoke is
// handed to dispatch_invoke, and a name that is none of the program's
// commands is rejected with the shell's "Command {} not found".

#include "app/app.h"
#include "shell/invoke.h"

namespace tessary {

// UI thread (the shell calls its command handler there).
void handle_shell_invoke(App& app, shell::Invoke invoke);

}  // namespace tessary
