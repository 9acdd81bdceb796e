// The page's calls: WebKit's script message handler with reply. Program
// commands go to the command handler; the shell's own operations are checked
// against the permission tables. Only pages under the application scheme may
// call anything.
#include <cstring>

#include "shell/app_impl.h"
#include "shell/bridge_ops.h"
#include "shell/free_memory.h"

namespace tessary::shell {

struct InvokeState {
  std::string command;
  nlohmann::json args;
  std::string label;
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::atomic<bool> answered{false};

  ~InvokeState() {
    if (!answered.exchange(true)) send(reply, context, true, "null");
  }

  void answer(bool ok, std::string text) {
    if (answered.exchange(true)) return;
    send(reply, context, ok, std::move(text));
  }

  // Hands the reply over on the UI thread; the reply and context references
  // travel with it.
  static void send(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string text) {
    run_on_main_thread([reply, context, ok, text = std::move(text)] {
      if (ok) {
        // The JSON text goes to the page, which parses it. Made into a value
        // here, a list of thousands of clips would be built as objects in
        // this process's script heap and then serialised for the web process.
        JSCValue* v = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
        note_message_to_page(text.size());
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
};

const std::string& Invoke::command() const { return state_->command; }
const nlohmann::json& Invoke::args() const { return state_->args; }
const std::string& Invoke::window_label() const { return state_->label; }
void Invoke::resolve(const nlohmann::json& value) const { state_->answer(true, value.dump()); }
void Invoke::resolve_json_text(std::string json) const { state_->answer(true, std::move(json)); }
void Invoke::reject(std::string message) const { state_->answer(false, std::move(message)); }

namespace {

bool is_local(WindowState& s) {
  if (!s.view) return false;
  const char* uri = webkit_web_view_get_uri(s.view);
  std::string origin = std::string(kAppOrigin) + "/";
  return uri && std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

std::string js_string(JSCValue* v) {
  if (!v || !jsc_value_is_string(v)) return {};
  g_autofree char* s = jsc_value_to_string(v);
  return s ? s : "";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& s = *static_cast<WindowState*>(data);
  auto state = std::make_shared<InvokeState>();
  state->label = s.label;
  state->reply = webkit_script_message_reply_ref(reply);
  state->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));

  if (!jsc_value_is_object(message)) {
    state->answer(false, "invalid bridge message");
    return TRUE;
  }
  JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
  state->command = js_string(cmd);
  g_object_unref(cmd);
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (args && !jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
    g_autofree char* json = jsc_value_to_json(args, 0);
    state->args = nlohmann::json::parse(json ? json : "null", nullptr, false);
    if (state->args.is_discarded()) state->args = nullptr;
  } else {
    state->args = nlohmann::json::object();
  }
  if (args) g_object_unref(args);

  const std::string& name = state->command;
  if (name.empty()) {
    state->answer(false, "invalid bridge message");
    return TRUE;
  }
  bool local = is_local(s);
  if (!local) {
    state->answer(false, not_allowed_text(name));
    return TRUE;
  }
  if (name.starts_with("plugin:")) {
    switch (s.app->acl->check(name, s.label, local)) {
      case Access::kNotFound:
        state->answer(false, not_found_text(name));
        return TRUE;
      case Access::kNotAllowed:
        state->answer(false, not_allowed_text(name));
        return TRUE;
      case Access::kAllowed:
        break;
    }
    auto keep = static_cast<std::shared_ptr<WindowState>*>(g_object_get_data(G_OBJECT(s.window), "tessary-state"));
    auto result = run_shell_operation(*s.app, Window(*keep), name, state->args);
    if (result.ok())
      state->answer(true, result->dump());
    else
      state->answer(false, result.error());
    return TRUE;
  }
  if (!s.app->command) {
    state->answer(false, not_found_text(name));
    return TRUE;
  }
  s.app->command(*s.app->app, Invoke(state));
  return TRUE;
}

}  // namespace

void attach_bridge(AppImpl&, WindowState& window, WebKitUserContentManager* ucm) {
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tessary", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::tessary", G_CALLBACK(on_message), &window);
}

}  // namespace tessary::shell
