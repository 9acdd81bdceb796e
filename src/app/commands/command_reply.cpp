/*
 * Turns a command's outcome into one call on the reply channel: resolve with JSON text, or reject
 * with the error text.
 */
#include "app/commands/command_reply.h"

namespace tessary {

void reply_with(ReplyChannel& reply, Result<std::string> json) {
  if (json) {
    reply.resolve(std::move(*json));
  } else {
    reply.reject(json.error());
  }
}

// The JSON literal null answers commands that have no result.
void reply_null(ReplyChannel& reply) { reply.resolve("null"); }

void reply_settings(ReplyChannel& reply, Result<Settings> settings) {
  if (!settings) {
    reply.reject(settings.error());
    return;
  }
  reply.resolve(serialize_settings(*settings));
}

}  // namespace tessary
