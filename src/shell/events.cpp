// Events to pages. The page's delivery script parses the payload, so text
// that is not JSON is dropped instead of running as script. Small payloads
// travel inside a script as a JSON string; large ones as the string argument
// of a function call, which spares WebKit scanning megabytes of script text
// (measured two to four times faster above a few hundred kilobytes, and
// slower for tiny events).
//
// One event per page is on its way at a time; the next leaves once the page
// has run the last, so they run in the order they were emitted. A page that
// falls behind (a busy machine, a history list of megabytes every copy) would
// otherwise pile up copies of every list in both processes. An event waiting
// behind a newer one of the same name is dropped: each carries a whole state
// (the list, the settings, a tab) or a reset, so the newer one alone leaves
// the page as both would.
#include <cstring>

#include "base/text.h"
#include "shell/app_impl.h"
#include "shell/free_memory.h"

namespace tessary::shell {
namespace {

constexpr std::size_t kLargePayload = 32 * 1024;

// The payload as a GVariant string without a copy: it keeps the shared text alive.
GVariant* text_variant(const std::shared_ptr<const std::string>& payload) {
  auto* keep = new std::shared_ptr<const std::string>(payload);
  return g_variant_new_from_data(G_VARIANT_TYPE_STRING, payload->c_str(), payload->size() + 1, TRUE,
                                 [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                 keep);
}

using Delivered = std::weak_ptr<WindowState>;

void send_next(WindowState& window);

void delivered(WindowState* window) {
  window->delivering = false;
  send_next(*window);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivered> target(static_cast<Delivered*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  if (auto window = target->lock()) delivered(window.get());
}

void on_call_done(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivered> target(static_cast<Delivered*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  if (auto window = target->lock()) delivered(window.get());
}

void deliver_small(WebKitWebView* view, const std::string& name, const std::string& payload, Delivered* target) {
  std::string script;
  script.reserve(payload.size() + payload.size() / 8 + 96);
  script = "window.__TESSARY_DELIVER__&&window.__TESSARY_DELIVER__.parse(";
  append_json_string(script, name);
  script += ',';
  append_json_string(script, payload);
  script += ')';
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_script_done, target);
}

void deliver_large(WebKitWebView* view, const std::string& name, const std::shared_ptr<const std::string>& payload,
                   Delivered* target) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "n", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&args, "{sv}", "t", text_variant(payload));
  // WebKit reads the arguments but never sinks their floating reference, and
  // reading them serialises the whole dictionary, payload included, into a
  // buffer the dictionary owns: without our own reference every large event
  // left a copy of its payload behind.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(
      view, "window.__TESSARY_DELIVER__ && window.__TESSARY_DELIVER__.parse(n, t);", -1, arguments, nullptr,
      nullptr, nullptr, on_call_done, target);
  g_variant_unref(arguments);
}

void send_next(WindowState& window) {
  if (window.delivering || window.waiting.empty()) return;
  if (!window.view || window.destroyed) {
    window.waiting.clear();
    return;
  }
  auto keep = static_cast<std::shared_ptr<WindowState>*>(g_object_get_data(G_OBJECT(window.window), "tessary-state"));
  if (!keep) return;
  WaitingEvent next = std::move(window.waiting.front());
  window.waiting.pop_front();
  window.delivering = true;
  auto* target = new Delivered(*keep);
  note_message_to_page(next.payload->size());
  if (next.payload->size() < kLargePayload)
    deliver_small(window.view, next.name, *next.payload, target);
  else
    deliver_large(window.view, next.name, next.payload, target);
}

}  // namespace

// UI thread.
void deliver_event(AppImpl& app, WindowState& window, std::string_view event,
                   const std::shared_ptr<const std::string>& payload) {
  if (!window.view || window.destroyed) return;
  // A GVariant string ends at its first NUL, and text with a NUL is no JSON:
  // dropped, as the page drops what does not parse.
  if (std::memchr(payload->data(), '\0', payload->size()) != nullptr) return;
  if (!g_utf8_validate(payload->data(), static_cast<gssize>(payload->size()), nullptr)) {
    return deliver_event(app, window, event, std::make_shared<const std::string>(sanitize_utf8(*payload)));
  }
  std::string name = sanitize_utf8(event);
  if (std::memchr(name.data(), '\0', name.size()) != nullptr) return;
  if (!window.waiting.empty() && window.waiting.back().name == name)
    window.waiting.back().payload = payload;
  else
    window.waiting.push_back({std::move(name), payload});
  send_next(window);
}

}  // namespace tessary::shell
