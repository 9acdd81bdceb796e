#pragma once
// The application's compiled-in configuration.

#include <cstdint>
#include <span>

#include "shell/app_config.h"

namespace tessary::config {

// Pure construction of constant data, apart from decoding the default window
// icon (whose failure only leaves it out).
shell::AppConfig app_context();

// The tray image: a 32 by 32 RGBA PNG.
std::span<const std::uint8_t> tray_icon_png();

}  // namespace tessary::config
