/*
 * Finds the X client behind a window through the X-Resource extension and names its program.
 * query_id asks the server for one kind of id, either the resource base or the pid. client_program
 * prefers the process name read from /proc and falls back to the window's WM_CLASS, and
 * describe_client adds the window id.
 */
#include "platform/linux/x11_client.h"

#include <cstdio>
#include <fstream>

#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

namespace {

bool has_client_ids(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XResQueryExtension(display, &event_base, &error_base)) return false;
  if (!XResQueryVersion(display, &major, &minor)) return false;
  return major > 1 || (major == 1 && minor >= 2);
}

// One id of the client of `window`: its base (XID mask) or its pid.
std::optional<long> query_id(Display* display, Window window, unsigned mask) {
  if (window == None || !has_client_ids(display)) return std::nullopt;
  // An error caught by the trap leaves the result empty even when the call itself returned
  // Success.
  ErrorTrap trap(display);
  XResClientIdSpec spec{window, mask};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::optional<long> id;
  // Unlike most Xlib calls, it gives Success (0) when it worked.
  if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success && !trap.caught()) {
    // Takes the first value of the kind asked for; a pid of zero or less is passed over and the
    // search goes on.
    for (long i = 0; i < count && !id; ++i) {
      XResClientIdValue& v = values[i];
      if (mask == XRES_CLIENT_ID_XID_MASK && XResGetClientIdType(&v) == XRES_CLIENT_ID_XID) {
        id = static_cast<long>(v.spec.client);
      } else if (mask == XRES_CLIENT_ID_PID_MASK && XResGetClientIdType(&v) == XRES_CLIENT_ID_PID) {
        const pid_t pid = XResGetClientPid(&v);
        if (pid > 0) id = pid;
      }
    }
  }
  // The values are freed whether or not an id was found.
  if (values != nullptr) XResClientIdsDestroy(count, values);
  return id;
}

std::string process_name(pid_t pid) {
  // The first line of comm, the kernel's short process name; the result is empty when the process
  // is gone or the file cannot be read.
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string class_name(Display* display, Window window) {
  ErrorTrap trap(display);
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(display, window, &hint)) {
    // The class is preferred over the instance name, and both strings are freed either way.
    if (hint.res_class != nullptr) name = hint.res_class;
    else if (hint.res_name != nullptr) name = hint.res_name;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  return name;
}

}  // namespace

std::optional<XID> client_of(Display* display, Window window) {
  auto base = query_id(display, window, XRES_CLIENT_ID_XID_MASK);
  if (!base) return std::nullopt;
  return static_cast<XID>(*base);
}

std::optional<pid_t> client_pid(Display* display, Window window) {
  auto pid = query_id(display, window, XRES_CLIENT_ID_PID_MASK);
  if (!pid) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::string client_program(Display* display, Window window) {
  if (auto pid = client_pid(display, window)) {
    std::string name = process_name(*pid);
    if (!name.empty()) return name;
  }
  return class_name(display, window);
}

std::string describe_client(Display* display, Window window) {
  char id[32];
  // For example, window 0x1c00007 of xterm gives "xterm (window 0x1c00007)", or "window 0x1c00007"
  // when no name is known.
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
  const std::string name = client_program(display, window);
  return name.empty() ? std::string("window ") + id : name + " (window " + id + ")";
}

}  // namespace tessary::x11
