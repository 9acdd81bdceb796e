// Events to pages. The payload travels as a JSON string that the page parses:
// measured faster than a fetch from the application scheme or a script
// literal for large histories, and a payload that is not JSON fails to parse
// instead of running as script.
#include "base/text.h"
#include "shell/app_impl.h"

namespace tessary::shell {

// UI thread.
void deliver_event(AppImpl&, WindowState& window, std::string_view event,
                   const std::shared_ptr<const std::string>& payload) {
  if (!window.view || window.destroyed) return;
  std::string script;
  script.reserve(payload->size() + payload->size() / 8 + 96);
  script = "window.__TESSARY_DELIVER__&&window.__TESSARY_DELIVER__.parse(";
  append_json_string(script, sanitize_utf8(event));
  script += ',';
  append_json_string(script, *payload);
  script += ')';
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tessary::shell
