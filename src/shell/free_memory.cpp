#include "shell/free_memory.h"

#include <glib.h>

#include "base/return_memory.h"

namespace tessary::shell {
namespace {

// A list of a thousand clips is about 300 KB; smaller ones leave little behind.
constexpr std::size_t kLargeMessage = 256 * 1024;
constexpr guint kQuietSeconds = 5;
guint pending = 0;

gboolean hand_back(gpointer) {
  pending = 0;
  return_free_memory();
  return G_SOURCE_REMOVE;
}

}  // namespace

void note_message_to_page(std::size_t bytes) {
  if (bytes < kLargeMessage) return;
  if (pending != 0) g_source_remove(pending);
  pending = g_timeout_add_seconds(kQuietSeconds, hand_back, nullptr);
}

}  // namespace tessary::shell
