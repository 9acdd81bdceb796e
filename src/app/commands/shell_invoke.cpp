#include "app/commands/shell_invoke.h"

#include "app/commands/dispatch.h"

namespace tessary {

namespace {

// The shell's invoke already answers once and carries the answer to the UI
// thread, so this only forwards.
class ShellReply final : public ReplyChannel {
 public:
  explicit ShellReply(shell::Invoke invoke) : invoke_(std::move(invoke)) {}
  void resolve(std::string json) override { invoke_.resolve_json_text(std::move(json)); }
  void reject(std::string message) override { invoke_.reject(std::move(message)); }

 private:
  shell::Invoke invoke_;
};

}  // namespace

void handle_shell_invoke(App& app, shell::Invoke invoke) {
  CommandInvoke call;
  call.command = invoke.command();
  // The page's object arrives parsed; its text form is what the argument
  // readers take. Text from the page is valid UTF-8, so nothing is replaced.
  call.args_json = invoke.args().is_object()
                       ? invoke.args().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                       : "{}";
  call.window_label = invoke.window_label();
  call.reply = std::make_shared<ShellReply>(invoke);
  if (!dispatch_invoke(app, std::move(call))) invoke.reject(command_not_found_text(invoke.command()));
}

}  // namespace tessary
