#pragma once
// The commands that run as tasks on the shared runtime and answer later.

#include "app/app.h"
#include "app/commands/invoke.h"

namespace tessary {

// Both return at once; the task reads the arguments and answers.
void start_paste_clip(App& app, CommandInvoke invoke);
void start_open_settings(App& app, CommandInvoke invoke);

}  // namespace tessary
