#pragma once
// The shell's own operations that pages may call ("plugin:<module>|<op>"),
// once the permission tables allowed the call.

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/window.h"

namespace tessary::shell {

struct AppImpl;

// "Command {} not found" for an operation the shell does not implement; the
// invalid-arguments text for bad arguments.
Result<nlohmann::json> run_shell_operation(AppImpl& app, const Window& caller, const std::string& command,
                                           const nlohmann::json& args);

}  // namespace tessary::shell
