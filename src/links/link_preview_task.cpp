/*
 * Runs the blocking preview fetch for one clip with the client held in the application state and
 * passes any result to store_link_preview.
 */
#include "links/link_preview_task.h"

#include "state/app_state.h"
#include "links/fetch_preview.h"
#include "links/store_preview.h"
#include "net/http_client.h"

namespace tessary {

void fetch_link_preview(AppState& state, Emitter& emitter, std::uint64_t id, std::string url) {
  // With no client in the state, nothing is fetched.
  if (!state.http_client) return;
  const auto preview = fetch_preview(*state.http_client, url);
  if (!preview) return;
  store_link_preview(*state.store, emitter, id, *preview);
}

}  // namespace tessary
