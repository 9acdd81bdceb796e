// Figures for the shell on a real desktop: launch to the end of the setup
// hook, memory, one bridge round trip, and events of history size until the
// page has them.
//   shell_bench [--webkit-env]   (run under scripts/desktop.sh)
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "app_context.h"
#include "base/text.h"
#include "shell/builder.h"

using namespace tessary;
using namespace tessary::shell;
using json = nlohmann::json;

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The process's start, on the same clock, from /proc/self/stat.
double process_start_ms() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;  // field 22: start time in clock ticks since boot
  return std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// RSS of every process below `pid` (the web and network processes).
long children_rss_kb(pid_t pid) {
  long total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    auto close = all.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(all.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid) total += rss_kb(std::stoi(name)) + children_rss_kb(std::stoi(name));
  }
  return total;
}

bool pump_until(const std::function<bool()>& done, double limit_ms = 30000) {
  double end = now_ms() + limit_ms;
  while (!done()) {
    if (now_ms() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

// A clip record as the store sends it, with a text of about `text_bytes`.
std::string history_json(int clips, int text_bytes) {
  std::string out = "[";
  std::string text(static_cast<std::size_t>(text_bytes), 'x');
  for (int i = 0; i < clips; ++i) {
    if (i) out += ',';
    json clip = {{"id", clips - i},         {"kind", "text"},        {"text", text},      {"truncated", false},
                 {"rich", false},           {"width", nullptr},      {"height", nullptr}, {"byteSize", nullptr},
                 {"filePaths", json::array()}, {"sourceApp", "Editor"}, {"sourceBundle", "/usr/bin/editor"},
                 {"copiedAt", 1765880000000LL + i}, {"masked", nullptr}, {"linkTitle", nullptr},
                 {"linkImage", false},      {"ocrText", nullptr}};
    out += clip.dump();
  }
  return out + "]";
}

WebKitWebView* view_of(const Window& w) { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w.native_handle()))); }

void page_run(const Window& w, const std::string& script) {
  webkit_web_view_evaluate_javascript(view_of(w), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  double start = process_start_ms();
  double main_entered = now_ms();
  // WebKit's switches for software rendering without compositing, to compare.
  bool webkit_env = argc > 1 && std::strcmp(argv[1], "--webkit-env") == 0;
  if (webkit_env) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  }

  double setup_done = 0, page_ready = 0;
  std::string received;
  double received_at = 0;
  int round_trips = 0;
  std::string staged;
  std::optional<Invoke> waiting;

  auto config = config::app_context();
  config.identity.identifier += ".bench";
  Builder builder;
  builder.single_instance([](App&, std::vector<std::string>, std::string) {})
      .link_opener()
      .process_control()
      .login_item({})
      .uri_scheme("clipimg",
                  [&](App&, const SchemeRequest& r) {
                    if (r.path == "/payload") return SchemeResponse{200, {{"Content-Type", "application/json"}}, staged};
                    return SchemeResponse{404, {}, {}};
                  })
      .setup([&](App&) {
        setup_done = now_ms();
        return Status();
      })
      .invoke_handler([&](App&, Invoke call) {
        if (call.command() == "ping") return call.resolve(nullptr);
        if (call.command() == "wait") {
          waiting = call;
          return;
        }
        if (call.command() == "got") {
          received_at = now_ms();
          received = call.args().value("event", "");
          return call.resolve(nullptr);
        }
        call.reject("unknown");
      });
  auto built = builder.build(std::move(config));
  if (!built.ok()) {
    std::fprintf(stderr, "shell_bench: %s\n", built.error().c_str());
    return 1;
  }
  App& app = **built;
  app.start();
  pump_until([&] { return setup_done > 0; });
  auto main_window = app.get_window("main");
  if (!main_window) return 1;
  pump_until([&] { return view_of(*main_window) && !webkit_web_view_is_loading(view_of(*main_window)); });
  page_ready = now_ms();

  std::printf("WebKit environment switches: %s\n", webkit_env ? "WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1" : "none");
  std::printf("launch to main():            %7.1f ms\n", main_entered - start);
  std::printf("launch to setup hook done:   %7.1f ms\n", setup_done - start);
  std::printf("launch to page loaded:       %7.1f ms\n", page_ready - start);

  // Round trips measured in the page: N sequential calls of a command.
  const int n = 2000;
  page_run(*main_window,
           "(async () => { const h = window.webkit.messageHandlers.tessary;"
           " for (let i = 0; i < 50; i++) await h.postMessage({ cmd: 'ping', args: {} });"
           " const t0 = performance.now();"
           " for (let i = 0; i < " + std::to_string(n) + "; i++) await h.postMessage({ cmd: 'ping', args: {} });"
           " const t = performance.now() - t0;"
           " await h.postMessage({ cmd: 'got', args: { event: String(t) } }); })();");
  pump_until([&] { return !received.empty(); });
  std::printf("bridge round trip:           %7.3f ms (mean of %d)\n", std::stod(received) / n, n);
  (void)round_trips;

  // The page answers "got" as soon as its listener has the payload.
  page_run(*main_window,
           "window.__TESSARY_EVENT__ = (name, payload) => window.webkit.messageHandlers.tessary.postMessage("
           "{ cmd: 'got', args: { event: name + ':' + payload.length } });");
  for (int clips : {1000, 10000}) {
    for (int text : {200, 2000}) {
      std::string payload = history_json(clips, text);
      double mb = payload.size() / 1048576.0;
      auto measure = [&](const char* how, const std::function<void()>& send) {
        double best = 1e9;
        for (int rep = 0; rep < 7; ++rep) {
          received.clear();
          double t0 = now_ms();
          send();
          if (!pump_until([&] { return !received.empty(); }, 60000)) {
            std::printf("  %s: no answer\n", how);
            return;
          }
          best = std::min(best, received_at - t0);
        }
        std::printf("%5d clips x %4d B (%5.1f MB) %-26s %8.1f ms\n", clips, text, mb, how, best);
      };
      {
        // The floor: the page parsing the same text it already has.
        received.clear();
        staged = payload;
        page_run(*main_window,
                 "fetch('clipimg://localhost/payload').then(r => r.text()).then(t => { let best = 1e9;"
                 " for (let i = 0; i < 3; i++) { const t0 = performance.now(); JSON.parse(t);"
                 " best = Math.min(best, performance.now() - t0); }"
                 " window.webkit.messageHandlers.tessary.postMessage({ cmd: 'got', args: { event: String(best) } }); });");
        pump_until([&] { return !received.empty(); }, 60000);
        std::printf("%5d clips x %4d B (%5.1f MB) %-26s %8.1f ms\n", clips, text, mb, "JSON.parse in the page",
                    received.empty() ? -1.0 : std::stod(received));
        page_run(*main_window,
                 "window.__TESSARY_EVENT__ = (name, payload) => window.webkit.messageHandlers.tessary.postMessage("
                 "{ cmd: 'got', args: { event: name + ':' + payload.length } });");
      }
      measure("emit", [&] { app.emit("clipboard-updated", payload); });
      // The ways not taken, for comparison.
      measure("script with a JSON string", [&] {
        std::string script = "window.__TESSARY_DELIVER__.parse(\"clipboard-updated\",";
        append_json_string(script, payload);
        page_run(*main_window, script + ")");
      });
      measure("fetch from a scheme", [&] {
        staged = payload;
        page_run(*main_window,
                 "fetch('clipimg://localhost/payload').then(r => r.json()).then(p => "
                 "window.__TESSARY_EVENT__('clipboard-updated', p));");
      });
      measure("reply to a waiting call", [&] {
        if (!waiting) {
          page_run(*main_window,
                   "window.__wait = () => window.webkit.messageHandlers.tessary.postMessage({ cmd: 'wait', args: {} })"
                   ".then(t => { window.__wait(); window.__TESSARY_DELIVER__.parse('clipboard-updated', t); });"
                   " window.__wait();");
          pump_until([&] { return waiting.has_value(); });
        }
        std::string text;
        append_json_string(text, payload);
        auto w = std::move(*waiting);
        waiting.reset();
        w.resolve_json_text(std::move(text));
      });
    }
  }

  {
    // Many small events in a row, as when the panel shows and the history changes.
    const int events = 1000;
    page_run(*main_window,
             "window.__n = 0; window.__TESSARY_EVENT__ = (name) => { if (++window.__n === " + std::to_string(events) +
                 ") window.webkit.messageHandlers.tessary.postMessage({ cmd: 'got', args: { event: name } }); };");
    auto run = [&](const char* how, const std::function<void()>& send) {
      pump_until([] { return false; }, 200);
      page_run(*main_window, "window.__n = 0;");
      received.clear();
      double t0 = now_ms();
      for (int i = 0; i < events; ++i) send();
      pump_until([&] { return !received.empty(); });
      std::printf("%d small events until the page has the last (%s): %.1f ms\n", events, how, received_at - t0);
    };
    run("emit", [&] { app.emit("panel-shown", "null"); });
    run("script with a JSON string", [&] {
      page_run(*main_window, "window.__TESSARY_DELIVER__.parse(\"panel-shown\",\"null\")");
    });
  }

  pump_until([] { return false; }, 500);
  long ui = rss_kb(getpid()), helpers = children_rss_kb(getpid());
  std::printf("RSS: UI process %ld MB, web and network processes %ld MB, total %ld MB\n", ui / 1024, helpers / 1024,
              (ui + helpers) / 1024);
  return 0;
}
