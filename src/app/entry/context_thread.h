#pragma once
// The compiled-in configuration is built on a thread of its own with an
// 8 MiB stack, joined at once.

#include <cstddef>
#include <functional>
#include <optional>

#include "shell/app_config.h"

namespace tessary {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Nothing when the body failed. A thread that cannot be started is a fatal
// stop.
std::optional<shell::AppConfig> build_context_on_large_stack(const std::function<shell::AppConfig()>& body);

}  // namespace tessary
