// The StatusNotifierItem against a panel's calls on a private session bus.
#include "shell/tray_sni.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"

namespace tessary::shell {
namespace {

using namespace std::chrono_literals;

// A session bus of the test's own, ended with it.
class PrivateBus {
 public:
  PrivateBus() {
    auto out = testing::run_output({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
    if (!out) return;
    const auto eol = out->find('\n');
    address_ = out->substr(0, eol);
    if (eol != std::string::npos) pid_ = std::atoi(out->c_str() + eol + 1);
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (old_) ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool ok() const { return pid_ > 0 && !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
  std::optional<std::string> old_;
};

// Runs the default main context until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  return done();
}

// A menu action may remove the tray; a click still waiting for its turn
// then goes with it instead of reaching into the removed item.
TEST(StatusNotifierItem, ClicksWaitingForTheirTurnGoWithTheItem) {
  PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "dbus-daemon could not start a private session bus";

  TrayConfig config;
  config.id = "test";
  config.menu = {{"remove", "Remove the tray", std::nullopt, true}, {"other", "Other", std::nullopt, true}};
  std::unique_ptr<StatusNotifierItem> item;
  std::vector<std::string> clicked;
  bool reported = false;
  StatusNotifierItem::Hooks hooks;
  hooks.on_held = [&](bool) { reported = true; };
  hooks.on_item = [&](const std::string& id) {
    clicked.push_back(id);
    item.reset();
  };
  item = std::make_unique<StatusNotifierItem>(config, StatusNotifierItem::Icon{}, hooks);
  // Reported once it owns its name and has looked for a watcher.
  ASSERT_TRUE(pump_until([&] { return reported; })) << "the item never came up on the bus";

  GError* e = nullptr;
  GDBusConnection* panel = g_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  ASSERT_NE(panel, nullptr) << (e ? e->message : "");
  // Both clicks in one call: both wait for their turn when the first runs.
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  for (int id : {1, 2}) g_variant_builder_add(&events, "(isvu)", id, "clicked", g_variant_new_int32(0), 0u);
  bool answered = false;
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  g_dbus_connection_call(
      panel, name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "EventGroup", g_variant_new("(a(isvu))", &events),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) g_variant_unref(reply);
        *static_cast<bool*>(data) = true;
      },
      &answered);
  ASSERT_TRUE(pump_until([&] { return answered && !clicked.empty(); }));
  // Time for a second click to run, were it still there.
  pump_until([] { return false; }, 300ms);

  EXPECT_EQ(clicked, std::vector<std::string>{"remove"});
  EXPECT_EQ(item, nullptr);
  g_object_unref(panel);
}

}  // namespace
}  // namespace tessary::shell
