// Events to pages. A small payload is checked and placed in the delivering
// script; a large one waits in the mailbox for the page to fetch it, since
// handing megabytes of script source to the page is far slower than a fetch
// and JSON.parse.
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "shell/app_impl.h"

namespace tessary::shell {
namespace {

constexpr std::size_t kMailboxSlots = 64;

}  // namespace

std::string EventMailbox::put(std::shared_ptr<const std::string> payload) {
  std::lock_guard<std::mutex> g(mutex_);
  std::string id = std::to_string(next_++);
  entries_.emplace_back(id, std::move(payload));
  // A page that never fetches (not loaded, or gone) must not pin memory.
  while (entries_.size() > kMailboxSlots) entries_.pop_front();
  return id;
}

std::shared_ptr<const std::string> EventMailbox::take(const std::string& id) {
  std::lock_guard<std::mutex> g(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != id) continue;
    auto payload = std::move(it->second);
    entries_.erase(it);
    return payload;
  }
  return nullptr;
}

// UI thread.
void deliver_event(AppImpl& app, WindowState& window, std::string_view event,
                   const std::shared_ptr<const std::string>& payload) {
  std::string name;
  append_json_string(name, sanitize_utf8(event));
  std::string script;
  if (payload->size() < kFetchPayloadBytes) {
    if (!nlohmann::json::accept(*payload)) {
      std::fprintf(stderr, "tessary: event %s dropped: its payload is not JSON\n", name.c_str());
      return;
    }
    script.reserve(payload->size() + name.size() + 96);
    script = "window.__TESSARY_DELIVER__&&window.__TESSARY_DELIVER__.inline(" + name + "," + *payload + ")";
  } else {
    std::string id = app.mailbox.put(payload);
    script = "window.__TESSARY_DELIVER__&&window.__TESSARY_DELIVER__.fetch(" + name + ",\"" + kAppOrigin +
             "/__tessary/event/" + id + "\")";
  }
  if (window.view && !window.destroyed)
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tessary::shell
