#pragma once
// Answering a call with a result: the JSON text, or the error text.

#include <string>

#include "base/result.h"
#include "app/commands/invoke.h"
#include "state/settings.h"

namespace tessary {

void reply_with(ReplyChannel& reply, Result<std::string> json);
void reply_null(ReplyChannel& reply);
// The record in its compact JSON form, or the error text.
void reply_settings(ReplyChannel& reply, Result<Settings> settings);

}  // namespace tessary
