/*
 * Implements settings_snapshot by forwarding to the snapshot of the Guarded settings field.
 */
#include "state/app_state.h"

namespace tessary {

Settings settings_snapshot(AppState& state) { return state.settings.snapshot(); }

}  // namespace tessary
