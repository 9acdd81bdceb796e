/*
 * Maps the shell's operation names, "plugin:<module>|<op>", to small lambdas that adapt Window and
 * App calls into a JSON result or an error text. run_shell_operation finds the name in the table
 * and calls its lambda with the application, the calling window, the full command name and the
 * page's arguments. The helpers string_arg, wrap and done turn missing or mistyped arguments,
 * plain values and bare Status results into that common Result<json> form.
 */
#include "shell/bridge_ops.h"

#include <functional>
#include <map>

#include "shell/app_impl.h"

namespace tessary::shell {
namespace {

using json = nlohmann::json;
using Op = std::function<Result<json>(AppImpl&, const Window&, const std::string&, const json&)>;

// Keeps only the text after the first '|', so "plugin:event|emit" gives "emit"; a name without a
// bar comes back whole.
std::string short_name(const std::string& command) {
  auto bar = command.find('|');
  return bar == std::string::npos ? command : command.substr(bar + 1);
}

// Fails when args is not an object or lacks the key. For example, {"url": 3} with key "url" gives
// "invalid type: number, expected a string".
Result<std::string> string_arg(const std::string& command, const json& args, const char* key) {
  if (!args.is_object() || !args.contains(key))
    return error(invalid_args_text(command, key, "command " + short_name(command) + " missing required key " + key));
  const json& v = args.at(key);
  if (!v.is_string())
    return error(invalid_args_text(command, key, "invalid type: " + std::string(v.type_name()) + ", expected a string"));
  return v.get<std::string>();
}

// Converts the value with nlohmann's json constructor, so T must be convertible; an error keeps
// its text unchanged.
template <typename T>
Result<json> wrap(Result<T> r) {
  if (!r.ok()) return error(r.error());
  return json(*r);
}

// A successful Status becomes JSON null, which is what the page receives for operations that
// return nothing.
Result<json> done(Status s) {
  if (!s.ok()) return error(s.error());
  return json(nullptr);
}

// Event names the page may use: letters, digits, "-", "/", ":" and "_".
bool valid_event_name(const std::string& name) {
  // An empty name is rejected. Each byte is cast to unsigned char because passing a negative char
  // to std::isalnum is undefined.
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// The event name is checked before anything is sent. A missing payload becomes null, and the
// payload is dumped back into a single JSON text, which is the form emit and emit_to require.
Result<json> emit_op(AppImpl& app, const std::string& cmd, const json& args, bool targeted) {
  auto event = string_arg(cmd, args, "event");
  if (!event.ok()) return error(event.error());
  if (!valid_event_name(*event))
    return error(invalid_args_text(cmd, "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  json payload = args.is_object() && args.contains("payload") ? args.at("payload") : json(nullptr);
  // Only emit_to needs a "target" label, and it fails if the label is missing, even when the event
  // name is valid.
  if (targeted) {
    auto target = string_arg(cmd, args, "target");
    if (!target.ok()) return error(target.error());
    app.app->emit_to(*target, *event, payload.dump());
  } else {
    app.app->emit(*event, payload.dump());
  }
  return json(nullptr);
}

// A function-local static, so the table is built once, on the first call, and C++ makes that first
// initialisation thread-safe.
const std::map<std::string, Op>& operations() {
  static const std::map<std::string, Op> ops = {
      {"plugin:window|close", [](AppImpl&, const Window& w, const std::string&, const json&) { return done(w.close()); }},
      {"plugin:window|start_dragging",
       [](AppImpl&, const Window& w, const std::string&, const json&) { return done(w.start_dragging()); }},
      {"plugin:window|is_visible",
       [](AppImpl&, const Window& w, const std::string&, const json&) { return wrap(w.is_visible()); }},
      {"plugin:window|is_focused",
       [](AppImpl&, const Window& w, const std::string&, const json&) { return wrap(w.is_focused()); }},
      {"plugin:window|title", [](AppImpl&, const Window& w, const std::string&, const json&) { return wrap(w.title()); }},
      {"plugin:window|scale_factor",
       [](AppImpl&, const Window& w, const std::string&, const json&) { return wrap(w.scale_factor()); }},
      {"plugin:window|inner_size",
       [](AppImpl&, const Window& w, const std::string&, const json&) -> Result<json> {
         // Answered as {"width": w, "height": h}, taken from the window's inner size.
         auto s = w.inner_size();
         if (!s.ok()) return error(s.error());
         return json{{"width", s->width}, {"height", s->height}};
       }},
      {"plugin:window|outer_position",
       [](AppImpl&, const Window& w, const std::string&, const json&) -> Result<json> {
         auto p = w.outer_position();
         if (!p.ok()) return error(p.error());
         return json{{"x", p->x}, {"y", p->y}};
       }},
      {"plugin:app|version",
       [](AppImpl& a, const Window&, const std::string&, const json&) -> Result<json> {
         // The identity strings come from the compiled-in configuration as they are.
         return json(a.config.identity.version);
       }},
      {"plugin:app|name",
       [](AppImpl& a, const Window&, const std::string&, const json&) -> Result<json> {
         return json(a.config.identity.product_name);
       }},
      {"plugin:app|identifier",
       [](AppImpl& a, const Window&, const std::string&, const json&) -> Result<json> {
         return json(a.config.identity.identifier);
       }},
      {"plugin:app|supports_multiple_windows",
       [](AppImpl&, const Window&, const std::string&, const json&) -> Result<json> { return json(true); }},
      // Listeners live in the page; the shell delivers every event to every page.
      {"plugin:event|listen",
       [](AppImpl&, const Window&, const std::string&, const json&) -> Result<json> { return json(nullptr); }},
      {"plugin:event|unlisten",
       [](AppImpl&, const Window&, const std::string&, const json&) -> Result<json> { return json(nullptr); }},
      {"plugin:event|emit",
       [](AppImpl& a, const Window&, const std::string& c, const json& args) { return emit_op(a, c, args, false); }},
      {"plugin:event|emit_to",
       [](AppImpl& a, const Window&, const std::string& c, const json& args) { return emit_op(a, c, args, true); }},
      {"plugin:opener|open_url",
       [](AppImpl& a, const Window&, const std::string& c, const json& args) -> Result<json> {
         auto url = string_arg(c, args, "url");
         if (!url.ok()) return error(url.error());
         return done(a.app->open_url(*url));
       }},
      {"plugin:process|exit",
       [](AppImpl& a, const Window&, const std::string&, const json& args) -> Result<json> {
         // Only an integer "code" is used; a missing, fractional or string code gives 0. For
         // example, {"code": 2.5} exits with 0.
         int code = args.is_object() && args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
         a.app->exit(code);
         return json(nullptr);
       }},
      {"plugin:process|restart",
       [](AppImpl& a, const Window&, const std::string&, const json&) -> Result<json> { a.app->restart(); }},
  };
  return ops;
}

}  // namespace

// The lookup is an exact, case-sensitive match on the full name, so "plugin:window|Close" gives
// the not-found text.
Result<json> run_shell_operation(AppImpl& app, const Window& caller, const std::string& command, const json& args) {
  auto it = operations().find(command);
  if (it == operations().end()) return error(not_found_text(command));
  return it->second(app, caller, command, args);
}

}  // namespace tessary::shell
