#pragma once
// The background job started for a new clip whose text is one web address.

#include <cstdint>
#include <string>

#include "base/emitter.h"

namespace tessary {

struct AppState;

// Fetches the page and its preview image with the shared client and stores
// what it found. Blocks on the network: run it off the UI thread. Reports
// nothing; a failure only means the clip gets less of a preview.
void fetch_link_preview(AppState& state, Emitter& emitter, std::uint64_t id, std::string url);

}  // namespace tessary
