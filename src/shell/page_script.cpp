// The script every page of the application gets before its own scripts run:
// the window's identity and theme, event delivery, drag regions and the link opener's
// clicks.
#include <nlohmann/json.hpp>

#include "shell/app_impl.h"
#include "shell/window.h"

namespace tessary::shell {
namespace {

// The script does nothing when the shell's tessary message handler is missing. Events reach the
// page through __TESSARY_DELIVER__, defined non-writable and frozen, which passes each one to
// whatever function window.__TESSARY_EVENT__ holds at that moment. A drag starts only on a
// primary-button single press inside a drag region, and not when the press lands on an interactive
// element within the region; pressing the region element itself still drags.
constexpr const char* kScript = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessary;
  if (!handler) return;
  window.__TESSARY__ = __IDENTITY__;
  const invoke = (cmd, args) => handler.postMessage({ cmd, args: args || {} });

  // Events arrive in the order they were emitted. The shell sends each
  // payload as JSON text; one that does not parse is dropped.
  const hand = (name, payload) => {
    const f = window.__TESSARY_EVENT__;
    if (typeof f === "function") f(name, payload);
  };
  Object.defineProperty(window, "__TESSARY_DELIVER__", {
    value: Object.freeze({
      inline(name, payload) { hand(name, payload); },
      parse(name, text) {
        let payload;
        try { payload = JSON.parse(text); } catch (_) { return; }
        hand(name, payload);
      },
    }),
  });

  const interactive = "button, input, select, textarea, a, [contenteditable]";
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || e.detail > 1 || !(e.target instanceof Element)) return;
    const region = e.target.closest("[data-tessary-drag-region]");
    if (!region) return;
    if (e.target !== region && e.target.closest(interactive) && region.contains(e.target.closest(interactive))) return;
    invoke("plugin:window|start_dragging", {}).catch(() => {});
  });

  // Links meant for a new window (target _blank, or clicked with Ctrl or
  // Shift) open in the system's handler; the page keeps every other click.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!a) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href, location.href); } catch (_) { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";

}  // namespace

// Builds the identity object as JSON and writes its text over the __IDENTITY__ token in kScript,
// where JSON text reads as a JavaScript object literal.
std::string page_init_script(const AppImpl& app, const WindowConfig& window) {
  nlohmann::json identity = {{"label", window.label}, {"version", app.config.identity.version}};
  // GTK's dark preference is the whole program's, and WebKit's colour-scheme
  // query follows it: a window's own theme reaches its page only this way.
  identity["theme"] = window.theme ? nlohmann::json(*window.theme) : nlohmann::json(nullptr);
  nlohmann::json schemes = nlohmann::json::object();
  for (const auto& s : app.schemes) schemes[s.name] = s.name + "://localhost/";
  // The first scheme's root, or null when the program has none.
  identity["imageBase"] = app.schemes.empty() ? nlohmann::json(nullptr) : schemes[app.schemes.front().name];
  identity["schemes"] = schemes;
  identity["contentProtection"] = content_protection_supported();
  std::string script = kScript;
  // 12 is the length of "__IDENTITY__", which kScript holds exactly once, so find never returns
  // npos here.
  script.replace(script.find("__IDENTITY__"), 12, identity.dump());
  return script;
}

}  // namespace tessary::shell
