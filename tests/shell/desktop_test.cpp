// The shell on a real X desktop (scripts/desktop.sh): windows, bridge,
// schemes, events, single instance, global shortcuts, tray.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app_context.h"
#include "prerequisite.h"
#include "shell/builder.h"
#include "shell/global_shortcut.h"
#include "shell/tray.h"
#include "test_pages.h"

// Last: Xlib's macros clash with GoogleTest and with our Status.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#undef Status

// XQueryTree as the shell calls it, with a hook run first: a test can destroy
// the window being asked about at exactly that moment.
static std::function<void(::Window)> g_before_query_tree;

// Defined with C linkage in the test program, this takes the place of libX11's XQueryTree for
// calls resolved through the dynamic linker. dlsym with RTLD_NEXT finds the library's own function
// once, and the hook runs before each real call.
extern "C" int XQueryTree(Display* display, ::Window w, ::Window* root, ::Window* parent, ::Window** children,
                          unsigned int* count) {
  using Real = int (*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XQueryTree"));
  if (g_before_query_tree) g_before_query_tree(w);
  return real(display, w, root, parent, children, count);
}

namespace tessary::shell {
namespace {

using json = nlohmann::json;

// The smallest entry document the bridge needs: it has the root element, and the other scheme
// serves it too.
constexpr const char* kPage = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><div id=\"root\"></div></body></html>";

// A second launch of this program: it must hand over and exit 0 inside build().
const int kSecondLaunch = [] {
  // This initializer runs before any test. In a child started by SecondLaunchIsHandedToTheFirst,
  // the variable names the first instance's identifier. A successful hand-over ends the process
  // with status 0 inside build(), so reaching _Exit with 3 or 4 tells the parent it did not
  // happen. _Exit skips destructors and exit handlers.
  const char* id = std::getenv("TESSARY_TEST_SECOND_LAUNCH");
  if (!id) return 0;
  auto config = config::app_context();
  config.identity.identifier = id;
  auto app = Builder().single_instance([](App&, std::vector<std::string>, std::string) {}).build(std::move(config));
  std::_Exit(app.ok() ? 3 : 4);  // reaching here means no hand-over happened
}();

// Runs one non-blocking iteration of the default GLib context at a time, sleeping 1 ms when
// nothing was pending so the wait does not spin. done is checked before the deadline, so a
// condition already true returns true at once. False means the limit passed first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  // The extra second lets the time condition end the pump before pump_until's own limit would.
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, d + std::chrono::seconds(1));
}

// Captures a command's standard output; if the command cannot be started the result is empty.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

WebKitWebView* view_of(const Window& w) {
  // The native handle is a GtkBin whose child is the web view; wait_loaded relies on this being
  // null until the view exists.
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w.native_handle())));
}

unsigned long xid_of(const Window& w) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w.native_handle())));
}

// Runs an async script body in the page and returns what it returns, as JSON.
json page_eval(const Window& w, const std::string& body) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  // The body is wrapped in an async function so it may await, and its result is stringified so it
  // comes back as text.
  std::string fn = "return JSON.stringify(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      view_of(w), fn.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* e = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &e);
        if (v) {
          g_autofree char* s = jsc_value_to_string(v);
          o->text = s ? s : "";
          g_object_unref(v);
        } else {
          // A failed script comes back as an object with script_error instead of failing the call,
          // so comparisons show the message.
          o->text = json{{"script_error", e ? e->message : "?"}}.dump();
          g_clear_error(&e);
        }
        o->done = true;
      },
      &out);
  EXPECT_TRUE(pump_until([&] { return out.done; }));
  // Parsing with exceptions off gives a discarded value instead of throwing on text that is not
  // JSON.
  return json::parse(out.text, nullptr, false);
}

// A call from the page, answered with its value (sent as JSON text, parsed
// as the page does) or its error text.
std::string call_js(const std::string& cmd, const std::string& args = "{}") {
  // postMessage resolves with the answer as JSON text, which is parsed as the page would parse it;
  // a rejection becomes {error: message}. The command name is placed inside single quotes as
  // given.
  return "try { return { ok: JSON.parse(await window.webkit.messageHandlers.tessary.postMessage({ cmd: '" + cmd +
         "', args: " + args + " })) }; } catch (e) { return { error: e.message }; }";
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(std::getenv("DISPLAY")) << "needs an X display (run under scripts/desktop.sh)";
    pages_.add("/index.html", kPage);
    // A per-process identifier keeps the single-instance check from handing this run over to
    // another test process.
    identifier_ = "com.morwick.tessary-test-" + std::to_string(getpid());
    auto config = config::app_context();
    config.identity.identifier = identifier_;
    config.page_files = pages_.files();

    Builder b;
    // Records what a second launch hands over and how many times that happened.
    b.single_instance([this](App&, std::vector<std::string> args, std::string cwd) {
       second_args_ = std::move(args);
       second_cwd_ = std::move(cwd);
       ++second_launches_;
     })
        .link_opener()
        .process_control()
        .uri_scheme("clipimg",
                    [](App&, const SchemeRequest& r) {
                      // Only /ok answers with content and headers; any other path gets 404 with an
                      // empty body.
                      if (r.path == "/ok")
                        return SchemeResponse{200, {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}}, "PNGDATA"};
                      return SchemeResponse{404, {}, {}};
                    })
        .uri_scheme("other", [](App&, const SchemeRequest&) {
          return SchemeResponse{200, {{"Content-Type", "text/html"}}, kPage};
        })
        .setup([this](App&) {
          setup_ran_ = true;
          return Status();
        })
        .on_window_event([this](App&, Window& w, const WindowEvent& e) { events_.push_back({w.label(), e}); })
        .invoke_handler([this](App&, Invoke call) {
          commands_.push_back(call.command());
          if (call.command() == "echo") return call.resolve(call.args());
          if (call.command() == "fail") return call.reject("That shortcut is already used by another app.");
          // The call is copied into a detached thread and answered from there, so an answer from
          // another thread must still reach the page.
          if (call.command() == "later")
            return std::thread([call] { call.resolve(json{{"from", "thread"}}); }).detach();
          if (call.command() == "record") {
            recorded_.push_back(call.args());
            return call.resolve(nullptr);
          }
          // Any command not listed is rejected, so every call gets an answer.
          call.reject("unknown command");
        });
    auto app = b.build(std::move(config));
    ASSERT_TRUE(app.ok()) << app.error();
    app_ = std::move(*app);
    // After start(), the test pumps until the setup hook has run, and only then looks up the main
    // window.
    app_->start();
    ASSERT_TRUE(pump_until([&] { return setup_ran_; }));
    main_ = app_->get_window("main");
    ASSERT_TRUE(main_.has_value());
    ASSERT_TRUE(wait_loaded(*main_));
  }

  bool wait_loaded(const Window& w) {
    // The web view comes after the setup hook.
    return pump_until([&] {
      return view_of(w) != nullptr && !webkit_web_view_is_loading(view_of(w)) &&
             webkit_web_view_get_uri(view_of(w)) != nullptr &&
             page_eval(w, "return typeof window.__TESSARY_DELIVER__;") == "object";
    });
  }

  test_support::TestPages pages_;
  std::string identifier_;
  std::unique_ptr<App> app_;
  std::optional<Window> main_;
  bool setup_ran_ = false;
  std::vector<std::string> commands_;
  std::vector<json> recorded_;
  // Window events in arrival order, each paired with the label of its window.
  std::vector<std::pair<std::string, WindowEvent>> events_;
  std::vector<std::string> second_args_;
  std::string second_cwd_;
  int second_launches_ = 0;
};

TEST_F(Desktop, MainWindowStartsHiddenAsAPanel) {
  // The main window starts unmapped and not override-redirect. Its X properties give the class,
  // the utility window type, the name, and Motif hints with no decorations.
  EXPECT_EQ(main_->is_visible().value(), false);
  std::string id = std::to_string(xid_of(*main_));
  std::string info = run("xwininfo -id " + id);
  EXPECT_NE(info.find("Map State: IsUnMapped"), std::string::npos) << info;
  EXPECT_NE(info.find("Override Redirect State: no"), std::string::npos) << info;
  std::string props = run("xprop -id " + id);
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"tessary\", \"Tessary\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << props;
  EXPECT_NE(props.find("WM_NAME(STRING) = \"Tessary\""), std::string::npos) << props;
  // Motif hints: flags say "decorations given", and decorations are none.
  EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos) << props;

  ASSERT_TRUE(main_->show().ok());
  ASSERT_TRUE(pump_until([&] { return run("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
  std::string state;
  // This wait's result is not checked; the state text it leaves behind is checked below.
  pump_until([&] {
    state = run("xprop -id " + id + " _NET_WM_STATE");
    return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
  });
  for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(state.find(s), std::string::npos) << s << " in " << state;
  // On every workspace: the window manager may say so by state or by desktop "all".
  std::string desktop = run("xprop -id " + id + " _NET_WM_DESKTOP");
  // 4294967295 is 0xFFFFFFFF, the desktop value that means every desktop.
  EXPECT_TRUE(state.find("_NET_WM_STATE_STICKY") != std::string::npos ||
              desktop.find("= 4294967295") != std::string::npos)
      << state << desktop;
  // Not resizable: the size hints pin the size at 440 by 520.
  std::string hints = run("xprop -id " + id + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 440 by 520"), std::string::npos) << hints;
  EXPECT_NE(hints.find("program specified maximum size: 440 by 520"), std::string::npos) << hints;
  ASSERT_TRUE(main_->hide().ok());
  pump_until([&] { return !main_->is_visible().value(); });
  EXPECT_EQ(main_->is_visible().value(), false);
}

// The focus can move to a window that is destroyed before the focus loss is
// examined (a window manager's frame, for one); that must stay a focus loss
// and not end the program on the X error.
TEST_F(Desktop, FocusLostToAWindowDestroyedMeanwhileIsAFocusLoss) {
  ASSERT_TRUE(main_->show().ok());
  ASSERT_TRUE(main_->set_focus().ok());
  ASSERT_TRUE(pump_until([&] {
    for (const auto& [label, e] : events_)
      if (label == "main" && e.kind == WindowEventKind::kFocusGained) return true;
    return false;
  }));

  // A second X connection makes the window that takes the focus; override-redirect keeps the
  // window manager from managing it.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const ::Window taker = XCreateWindow(other, DefaultRootWindow(other), 0, 0, 50, 50, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(other, taker);
  XSync(other, False);
  // When the shell asks for that window's tree, the window is destroyed first. XSync makes sure
  // the server has done so before the real XQueryTree runs, so the query meets a window that no
  // longer exists.
  g_before_query_tree = [&](::Window w) {
    if (w != taker) return;
    XDestroyWindow(other, taker);
    XSync(other, False);
  };
  // Clearing the events first means only a focus loss after the focus change can satisfy the wait.
  events_.clear();
  XSetInputFocus(other, taker, RevertToPointerRoot, CurrentTime);
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] {
    for (const auto& [label, e] : events_)
      if (label == "main" && e.kind == WindowEventKind::kFocusLost) return true;
    return false;
  }));
  // The hook is cleared before the connection closes, since it captures other and taker by
  // reference.
  g_before_query_tree = nullptr;
  XCloseDisplay(other);
}

// The panel follows the preview setting: 820 or 480 wide, changed while
// hidden or while shown.
TEST_F(Desktop, FixedSizeWindowTakesEveryNewSize) {
  const std::string id = std::to_string(xid_of(*main_));
  // Each width is set once while hidden and once while shown. The window is then shown so xwininfo
  // can report its width.
  for (auto [width, shown] : {std::pair{300, false}, {620, false}, {300, true}, {620, true}}) {
    SCOPED_TRACE(std::to_string(width) + (shown ? " while shown" : " while hidden"));
    ASSERT_TRUE((shown ? main_->show() : main_->hide()).ok());
    ASSERT_TRUE(pump_until([&] { return main_->is_visible().value() == shown; }));
    ASSERT_TRUE(main_->set_size({double(width), 520}).ok());
    ASSERT_TRUE(main_->show().ok());
    // The newline stops a width of 300 from matching a longer number such as 3000.
    const std::string wanted = "Width: " + std::to_string(width) + "\n";
    std::string info;
    EXPECT_TRUE(pump_until([&] {
      info = run("xwininfo -id " + id);
      return info.find(wanted) != std::string::npos;
    })) << info;
  }
}

TEST_F(Desktop, MovesAreReportedInPhysicalPixelsAndTrackedWhileHidden) {
  ASSERT_TRUE(main_->show().ok());
  ASSERT_TRUE(main_->set_position({123, 77}).ok());
  ASSERT_TRUE(pump_until([&] {
    for (const auto& [label, e] : events_)
      if (label == "main" && e.kind == WindowEventKind::kMoved && e.position == PhysicalPosition{123, 77}) return true;
    return false;
  })) << "no Moved event at 123,77";
  ASSERT_TRUE(main_->hide().ok());
  pump_for(std::chrono::milliseconds(200));
  // After hiding, the outer position is still the last one reported.
  EXPECT_EQ(main_->outer_position().value(), (PhysicalPosition{123, 77}));
  auto monitor = main_->monitor_from_point(123, 77);
  ASSERT_TRUE(monitor.ok());
  EXPECT_TRUE(monitor->has_value());
  // A point far outside every monitor gives a successful result holding no monitor.
  EXPECT_FALSE(main_->monitor_from_point(-5000, -5000).value().has_value());
}

// Each case runs a command from the main page and compares the whole answer exactly. echo returns
// its arguments, and later is answered from another thread. Plugin commands not granted to the
// main window are refused by the ACL, and an unknown plugin command is not found. The opener
// refuses both a missing url argument and a file URL.
TEST_F(Desktop, BridgeAnswersWithTheExactTexts) {
  struct Case {
    std::string cmd, args;
    json expected;
  } cases[] = {
      {"echo", "{ a: [1, 'two'] }", json{{"ok", {{"a", {1, "two"}}}}}},
      {"later", "{}", json{{"ok", {{"from", "thread"}}}}},
      {"fail", "{}", json{{"error", "That shortcut is already used by another app."}}},
      {"plugin:app|version", "{}", json{{"ok", "1.0.30"}}},
      {"plugin:window|hide", "{}", json{{"error", "Command plugin:window|hide not allowed by ACL"}}},
      {"plugin:process|exit", "{}", json{{"error", "Command plugin:process|exit not allowed by ACL"}}},
      {"plugin:window|fly", "{}", json{{"error", "Command plugin:window|fly not found"}}},
      {"plugin:opener|open_url", "{}",
       json{{"error", "invalid args `url` for command `plugin:opener|open_url`: command open_url missing required key url"}}},
      {"plugin:opener|open_url", "{ url: 'file:///etc/passwd' }",
       json{{"error", "Not allowed to open url file:///etc/passwd"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_eval(*main_, call_js(c.cmd, c.args)), c.expected) << c.cmd;
  // The injected __TESSARY__ object names the window, the version, the image base and the scheme
  // bases, with content protection off and no theme.
  EXPECT_EQ(page_eval(*main_, "return window.__TESSARY__;"),
            (json{{"label", "main"},
                  {"version", "1.0.30"},
                  {"imageBase", "clipimg://localhost/"},
                  {"schemes", {{"clipimg", "clipimg://localhost/"}, {"other", "other://localhost/"}}},
                  {"contentProtection", false},
                  {"theme", nullptr}}));
}

TEST_F(Desktop, OnlyTheApplicationsOwnPagesMayCall) {
  // A known label on a page served by the other scheme is refused even echo, so calls are granted
  // by the page's origin and not by the label alone.
  WindowConfig foreign;
  foreign.label = "settings";  // a label the tables grant to, on a page from elsewhere
  foreign.url = "other://localhost/page";
  foreign.visible = false;
  auto w = app_->create_window(foreign);
  ASSERT_TRUE(w.ok()) << w.error();
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view_of(*w)); }));
  EXPECT_EQ(page_eval(*w, call_js("echo")), (json{{"error", "Command echo not allowed by ACL"}}));
  EXPECT_EQ(page_eval(*w, call_js("plugin:app|version")),
            (json{{"error", "Command plugin:app|version not allowed by ACL"}}));

  // Our own page under an unknown label may call the application's commands but no plugin command.
  WindowConfig stranger;
  stranger.label = "stranger";  // our page, a label the tables know nothing of
  stranger.url = "index.html";
  stranger.visible = false;
  auto s = app_->create_window(stranger);
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_TRUE(wait_loaded(*s));
  EXPECT_EQ(page_eval(*s, call_js("echo", "{ x: 1 }")), (json{{"ok", {{"x", 1}}}}));
  EXPECT_EQ(page_eval(*s, call_js("plugin:app|version")),
            (json{{"error", "Command plugin:app|version not allowed by ACL"}}));
  // The page cannot leave for another origin.
  page_eval(*main_, "location.href = 'https://example.invalid/'; return 0;");
  pump_for(std::chrono::milliseconds(300));
  // The navigation is refused, so the main view stays on the application scheme.
  EXPECT_STREQ(webkit_web_view_get_uri(view_of(*main_)), "app://localhost/index.html");
}

// The window manager is told which actions a window allows (Motif
// functions, which kwin, mutter and xfwm4 honour; openbox keeps minimise and
// maximise whatever they say) and the frame variant of its theme; the page
// is told the theme too.
TEST_F(Desktop, WindowsTellTheWindowManagerTheirActionsAndTheme) {
  struct Case {
    const char* label;
    bool minimizable, maximizable, closable;
    std::optional<std::string> theme;
  };
  for (const Case& c : {Case{"plain", true, true, true, std::nullopt}, Case{"settings", false, false, true, "dark"},
                        Case{"no-max", true, false, true, "light"}, Case{"no-close", true, true, false, std::nullopt}}) {
    SCOPED_TRACE(c.label);
    WindowConfig config;
    config.label = c.label;
    config.url = "index.html";
    config.title = c.label;
    config.width = 400;
    config.height = 300;
    config.minimizable = c.minimizable;
    config.maximizable = c.maximizable;
    config.closable = c.closable;
    config.theme = c.theme;
    auto w = app_->create_window(config);
    ASSERT_TRUE(w.ok()) << w.error();
    const std::string id = std::to_string(xid_of(*w));
    ASSERT_TRUE(pump_until([&] { auto v = w->is_visible(); return v.ok() && *v; }));
    pump_for(std::chrono::milliseconds(200));

    // flags, functions, decorations, input mode, status
    const std::string hints = run("xprop -id " + id + " -notype 32x ' $0 $1' _MOTIF_WM_HINTS");
    // The first two 32-bit values of the hints are the flags and the functions, read as hex.
    unsigned long flags = 0, functions = 0;
    const bool has_hints = std::sscanf(hints.c_str(), "_MOTIF_WM_HINTS %lx %lx", &flags, &functions) == 2;
    // Everything counts as allowed when there are no hints, when flag bit 1 does not mark
    // functions as given, or when functions is exactly 1, the all bit. Otherwise a function bit
    // counts only while the all bit is clear. For flags 1 and functions 0x24, move (0x04) and
    // close (0x20) are allowed but minimize (0x08) and maximize (0x10) are not, which is the
    // settings case.
    const bool all_allowed = !has_hints || !(flags & 1) || (functions == 1);
    auto allows = [&](unsigned long bit) { return all_allowed || (!(functions & 1) && (functions & bit)); };
    EXPECT_EQ(allows(0x08), c.minimizable) << hints;
    EXPECT_EQ(allows(0x10), c.maximizable) << hints;
    EXPECT_EQ(allows(0x20), c.closable) << hints;
    EXPECT_TRUE(allows(0x04)) << "moving is always allowed: " << hints;

    const std::string variant = run("xprop -id " + id + " _GTK_THEME_VARIANT");
    if (c.theme) {
      EXPECT_NE(variant.find("\"" + *c.theme + "\""), std::string::npos) << variant;
    } else {
      // Without a theme, the test requires only that no dark variant is set.
      EXPECT_EQ(variant.find("\"dark\""), std::string::npos) << variant;
    }
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view_of(*w)); }));
    EXPECT_EQ(page_eval(*w, "return window.__TESSARY__.theme;"), c.theme ? json(*c.theme) : json(nullptr));
    if (std::string(c.label) == "settings") {
      // The look of a restyled window keeps the variant.
      gtk_widget_reset_style(GTK_WIDGET(w->native_handle()));
      pump_for(std::chrono::milliseconds(200));
      EXPECT_NE(run("xprop -id " + id + " _GTK_THEME_VARIANT").find("\"dark\""), std::string::npos);
    }
    ASSERT_TRUE(w->hide().ok());
  }
}

TEST_F(Desktop, DuplicateLabelIsRefused) {
  WindowConfig again;
  again.label = "main";
  auto w = app_->create_window(again);
  ASSERT_FALSE(w.ok());
  // The label must be unique, and the error text names it.
  EXPECT_EQ(w.error(), "a window with label `main` already exists");
}

TEST_F(Desktop, CustomSchemeAnswersWithStatusAndHeaders) {
  json r = page_eval(*main_, R"(
    const ok = await fetch('clipimg://localhost/ok');
    const missing = await fetch('clipimg://localhost/thumb/99');
    return { status: ok.status, type: ok.headers.get('content-type'), cache: ok.headers.get('cache-control'),
             body: await ok.text(), missing: missing.status, missingBody: await missing.text() };)");
  // The clipimg handler's status, headers and body reach fetch unchanged, and the 404 arrives with
  // an empty body.
  EXPECT_EQ(r, (json{{"status", 200},
                     {"type", "image/png"},
                     {"cache", "max-age=3600"},
                     {"body", "PNGDATA"},
                     {"missing", 404},
                     {"missingBody", ""}}));
  // The application scheme answers unknown paths with the entry document.
  json doc = page_eval(*main_, "const r = await fetch('/settings'); return [r.status, (await r.text()).length];");
  // A relative fetch resolves against the application scheme, so /settings returns the entry
  // document, compared here by length.
  EXPECT_EQ(doc, (json{200, std::string(kPage).size()}));
}

TEST_F(Desktop, EventsArriveInOrderWhateverTheirSize) {
  // The page's handler records each event's name and, for arrays, only their length, so the large
  // payload compares as a count.
  page_eval(*main_, R"(
    window.__got = [];
    window.__TESSARY_EVENT__ = (name, payload) => window.__got.push([name, Array.isArray(payload) ? payload.length : payload]);
    return 0;)");
  std::string big = "[";
  // Twenty thousand quoted strings of 40 characters make a payload of over 800 KB.
  for (int i = 0; i < 20000; ++i) big += (i ? ",\"" : "\"") + std::string(40, 'x') + "\"";
  big += "]";
  app_->emit("first", "1");
  app_->emit("clipboard-updated", big);
  // </script> and U+2028 must reach the page as data, unchanged.
  app_->emit("after", "{\"a\":\"</script>\\u2028\"}");
  std::thread([&] { app_->emit_to("main", "from-thread", "null"); }).join();
  app_->emit("bad", "1); alert(1");  // not JSON: dropped, never run
  // An event for a label with no window goes nowhere.
  app_->emit_to("nobody", "lost", "2");
  json got;
  ASSERT_TRUE(pump_until([&] {
    got = page_eval(*main_, "return window.__got;");
    // Once four events have arrived, a further wait makes sure nothing else follows, such as the
    // dropped or the lost event.
    return got.size() >= 4;
  }));
  pump_for(std::chrono::milliseconds(200));
  got = page_eval(*main_, "return window.__got;");
  json expected = json::array({json::array({"first", 1}), json::array({"clipboard-updated", 20000}),
                               json::array({"after", {{"a", "</script>\u2028"}}}), json::array({"from-thread", nullptr})});
  EXPECT_EQ(got, expected);
}

// A burst while the page is busy with the first event: of the events of one
// name waiting in a row at the end of the queue only the newest goes on, and
// the order stays.
TEST_F(Desktop, WaitingEventsOfOneNameGiveWayToTheNewest) {
  page_eval(*main_, R"(
    window.__got = [];
    window.__TESSARY_EVENT__ = (name, payload) => window.__got.push([name, Array.isArray(payload) ? payload.length : payload]);
    return 0;)");
  auto list = [](int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + std::string(40, 'x') + "\"";
    return out + "]";
  };
  // Trace: 20000 goes on at once, and 20001 waits. settings-changed is then queued after 20001, so
  // 20001 is no longer at the end. 20002 waits at the end, 3 replaces it, and 20004 replaces 3.
  // The page therefore sees 20000, 20001, settings-changed, 20004. The small list(3) shows that
  // the newer event wins whatever its size.
  app_->emit("clipboard-updated", list(20000));
  app_->emit("clipboard-updated", list(20001));
  app_->emit("settings-changed", "{\"n\":1}");
  app_->emit("clipboard-updated", list(20002));
  app_->emit("clipboard-updated", list(3));
  app_->emit("clipboard-updated", list(20004));
  json got;
  ASSERT_TRUE(pump_until([&] {
    got = page_eval(*main_, "return window.__got;");
    return got.size() >= 4;
  }));
  pump_for(std::chrono::milliseconds(300));
  got = page_eval(*main_, "return window.__got;");
  json expected = json::array({json::array({"clipboard-updated", 20000}), json::array({"clipboard-updated", 20001}),
                               json::array({"settings-changed", {{"n", 1}}}), json::array({"clipboard-updated", 20004})});
  EXPECT_EQ(got, expected);
}

// Every large event used to leave a copy of its payload in this process.
TEST_F(Desktop, LargeEventsLeaveNothingBehind) {
  page_eval(*main_, R"(
    window.__count = 0;
    window.__TESSARY_EVENT__ = () => { window.__count += 1; };
    return 0;)");
  std::string big = "[";
  // 40000 strings of 90 characters, each with two quotes and a comma, come to about 3.7 MB.
  for (int i = 0; i < 40000; ++i) big += (i ? ",\"" : "\"") + std::string(90, 'y') + "\"";
  big += "]";  // about 4 MB, as a full history list
  // Heap in use from ordinary allocations (uordblks) plus mmapped blocks (hblkhd), in MiB.
  auto in_use = [] {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
  };
  double warm = 0;
  for (int n = 1; n <= 24; ++n) {
    app_->emit("clipboard-updated", big);
    // Each event must be delivered before the next is sent, so payloads do not pile up in a queue.
    ASSERT_TRUE(pump_until([&] { return page_eval(*main_, "return window.__count;") == n; })) << "event " << n;
    // The baseline is taken after four events, so growth from the first deliveries is not counted.
    if (n == 4) warm = in_use();
  }
  pump_for(std::chrono::milliseconds(200));
  // Twenty more events of 4 MB: a leak of one payload each is 80 MB.
  EXPECT_LT(in_use() - warm, 24.0) << "in use after the warm-up: " << warm << " MiB, now " << in_use() << " MiB";
}

TEST_F(Desktop, SecondLaunchIsHandedToTheFirst) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  // The child runs this same executable with two arguments and the variable set, so kSecondLaunch
  // takes the second-launch branch.
  gchar* argv[] = {exe.data(), const_cast<gchar*>("hello"), const_cast<gchar*>("--flag=1"), nullptr};
  std::string env_var = "TESSARY_TEST_SECOND_LAUNCH=" + identifier_;
  gchar** envp = g_environ_setenv(g_get_environ(), "TESSARY_TEST_SECOND_LAUNCH", identifier_.c_str(), TRUE);
  GPid pid = 0;
  GError* e = nullptr;
  // DO_NOT_REAP leaves the child for g_child_watch_add to collect; its working folder is /tmp.
  ASSERT_TRUE(g_spawn_async("/tmp", argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &e))
      << (e ? e->message : "");
  g_strfreev(envp);
  int status = -1;
  bool exited = false;
  // status stays -1 until the watch stores the child's wait status.
  g_child_watch_add(pid, [](GPid, gint st, gpointer data) { *static_cast<int*>(data) = st; }, &status);
  exited = pump_until([&] { return status != -1; });
  ASSERT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_TRUE(pump_until([&] { return second_launches_ == 1; }));
  // The first instance receives the arguments without the program path, along with the child's
  // working folder.
  EXPECT_EQ(second_args_, (std::vector<std::string>{"hello", "--flag=1"}));
  EXPECT_EQ(second_cwd_, "/tmp");
}

TEST_F(Desktop, GlobalShortcuts) {
  std::vector<std::pair<std::string, ShortcutState>> seen;
  ASSERT_TRUE(app_->add_global_shortcuts([&](App&, const std::string& s, ShortcutState st) { seen.emplace_back(s, st); })
                  .ok());
  // A second add_global_shortcuts on the same app is refused.
  EXPECT_FALSE(app_->add_global_shortcuts([](App&, const std::string&, ShortcutState) {}).ok());
  auto* shortcuts = app_->global_shortcuts();
  ASSERT_NE(shortcuts, nullptr);

  // Another client holds Ctrl+Alt+F7: our grab fails at once and leaves nothing behind.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // The other connection holds the key on the root window first, so our grab of the same
  // combination fails.
  XGrabKey(other, XKeysymToKeycode(other, XK_F7), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  auto held = shortcuts->register_shortcut("Ctrl+Alt+F7");
  ASSERT_FALSE(held.ok());
  EXPECT_NE(held.error().find("held by another program"), std::string::npos) << held.error();
  EXPECT_TRUE(shortcuts->registered().empty());
  XCloseDisplay(other);

  EXPECT_FALSE(shortcuts->register_shortcut("Ctrl+").ok());
  ASSERT_TRUE(shortcuts->register_shortcut("Control+Alt+KeyJ").ok());
  // is_registered matches a different spelling of the same combination.
  EXPECT_TRUE(shortcuts->is_registered("ctrl+alt+j"));
  EXPECT_FALSE(shortcuts->register_shortcut("Ctrl+Alt+J").ok()) << "a second registration of the same shortcut";
  run("xdotool key ctrl+alt+j");
  ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
  // The press and the release are both reported under the spelling that was registered.
  EXPECT_EQ(seen[0], std::make_pair(std::string("Control+Alt+KeyJ"), ShortcutState::kPressed));
  EXPECT_EQ(seen[1], std::make_pair(std::string("Control+Alt+KeyJ"), ShortcutState::kReleased));
  // With Num Lock on, the same combination still arrives.
  run("xdotool key Num_Lock key ctrl+alt+j key Num_Lock");
  EXPECT_TRUE(pump_until([&] { return seen.size() >= 4; }));
  ASSERT_TRUE(shortcuts->unregister_all().ok());
  EXPECT_TRUE(shortcuts->registered().empty());
}

TEST_F(Desktop, TrayIconEmbedsAndReportsItsMenu) {
  // Skipped when there is no window manager or no trayer process to host the icon.
  SKIP_OR_FAIL_UNLESS(!run("xprop -root _NET_SUPPORTING_WM_CHECK").empty() &&
                      !run("xdotool search --class trayer").empty())
      << "no tray host on this display";
  std::vector<std::string> clicked;
  TrayConfig tray;
  tray.id = "tray";
  auto png = config::tray_icon_png();
  tray.icon_png.assign(png.begin(), png.end());
  tray.tooltip = "Tessary";
  tray.menu = {{"open", "Open Tessary", std::nullopt, true},
               {"settings", "Settings\u2026", "CmdOrCtrl+,", true},
               TrayMenuItem::separator(),
               {"quit", "Quit Tessary", "CmdOrCtrl+Q", true}};
  tray.on_menu = [&](const std::string& id) { clicked.push_back(id); };
  ASSERT_TRUE(app_->build_tray(tray).ok());
  ASSERT_TRUE(pump_until([&] { return app_->tray()->is_embedded(); })) << "the icon did not embed";
  // The check right after, with no pumping, requires on_menu to have run inside activate.
  app_->tray()->activate("quit");
  EXPECT_EQ(clicked, std::vector<std::string>{"quit"});

  TrayConfig broken = tray;
  broken.icon_png = {1, 2, 3};
  // Three bytes are not a PNG, so the tray is not created.
  EXPECT_FALSE(Tray::create(broken).ok());
}

}  // namespace
}  // namespace tessary::shell
