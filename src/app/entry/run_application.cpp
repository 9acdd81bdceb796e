#include "app/entry/run_application.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app_context.h"
#include "base/fatal.h"
#include "history/images/clip_image_scheme.h"
#include "history/store.h"
#include "app/app.h"
#include "app/commands/shell_invoke.h"
#include "app/entry/context_thread.h"
#include "app/entry/shell_host.h"
#include "app/panel/panel_events.h"
#include "app/setup/app_setup.h"
#include "platform/platform.h"
#include "shell/builder.h"
#include "shell/updater/plugin.h"
#include "state/log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tessary {

namespace {

// Built once the shell exists; every hook below runs after that.
struct Program {
  std::unique_ptr<platform::Backend> backend;
  std::unique_ptr<App> app;
};

WindowEvent program_event(const shell::WindowEvent& e) {
  WindowEvent out;
  switch (e.kind) {
    case shell::WindowEventKind::kFocusGained: out.kind = WindowEventKind::kFocusGained; break;
    case shell::WindowEventKind::kFocusLost: out.kind = WindowEventKind::kFocusLost; break;
    case shell::WindowEventKind::kMoved: out.kind = WindowEventKind::kMoved; break;
    case shell::WindowEventKind::kResized: out.kind = WindowEventKind::kResized; break;
    case shell::WindowEventKind::kCloseRequested: out.kind = WindowEventKind::kCloseRequested; break;
    case shell::WindowEventKind::kDestroyed: out.kind = WindowEventKind::kDestroyed; break;
  }
  out.position = WindowPoint{e.position.x, e.position.y};
  return out;
}

// How long a quit waits for the watchers to finish what they are taking: a
// read from an owner that answers slowly may take longer, and is given up.
constexpr std::chrono::seconds kWatcherStopWait{5};

// A normal quit: the watchers finish the copy they are taking, then the
// database closes, so that no write-ahead log is left beside it.
void close_for_quit(App& app) {
  auto state = app.try_state();
  if (!state) return;  // ended before the setup
  if (!stop_program_watchers(kWatcherStopWait))
    log_line("quit: a watcher was still busy after " + std::to_string(kWatcherStopWait.count()) +
             " s; what it was taking is not kept");
  if (Status closed = close_history(*state->store); !closed) {
    log_line("quit: the history database could not be closed (" + closed.error() +
             "); it is whole, and its write-ahead log is read at the next start");
    return;
  }
  log_line("quit: the history database is closed");
}

shell::SchemeResponse clip_image_response(App& app, const shell::SchemeRequest& request) {
  ClipImageResponse answer = serve_clip_image(*app.state().store, request.path);
  shell::SchemeResponse out;
  out.status = answer.status;
  out.headers = std::move(answer.headers);
  out.body.assign(answer.body.begin(), answer.body.end());
  return out;
}

}  // namespace

int run_application() {
  auto program = std::make_shared<Program>();

  shell::Builder builder;
  builder
      .single_instance([program](shell::App&, std::vector<std::string> args, std::string cwd) {
        if (program->app) on_second_instance(*program->app, args, cwd);
      })
      .link_opener()
      .updater(updater::plugin())
      .process_control()
      .login_item({})
      .uri_scheme("clipimg",
                  [program](shell::App&, const shell::SchemeRequest& request) {
                    return clip_image_response(*program->app, request);
                  })
      .setup([program](shell::App&) { return app_setup(*program->app, program_background_starts()); })
      .on_window_event([program](shell::App&, shell::Window& window, const shell::WindowEvent& event) {
        if (program->app) on_window_event(*program->app, window.label(), program_event(event));
      })
      .invoke_handler([program](shell::App&, shell::Invoke invoke) {
        handle_shell_invoke(*program->app, std::move(invoke));
      });

  auto config = build_context_on_large_stack([] { return config::app_context(); });
  if (!config) {
    std::fputs("tessary: creating the generated configuration failed\n", stderr);
    std::exit(101);
  }

  auto shell_app = builder.build(std::move(*config));
  if (!shell_app) fatal_stop("error while running tessary application: " + shell_app.error());

  auto backend = platform::create_system_backend([](const std::string& message) { log_line(message); });
  if (!backend) fatal_stop("error while running tessary application: " + backend.error());
  program->backend = std::move(*backend);
  program->app = std::make_unique<App>(std::make_shared<ShellHost>(**shell_app),
                                       program->backend->platform());

  const int code = (*shell_app)->run();
  close_for_quit(*program->app);
  // The update check, the task runtime and a watcher that did not stop run
  // on detached threads until the process ends, using the platform and the
  // state; the destructors would pull both from under them. Leave without
  // running any.
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips LeakSanitizer's check at exit: run it here, while those
  // threads still hold what they use.
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace tessary
