#include "platform/linux/selection_watch.h"

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace tessary::x11 {

namespace {

// XFixes, spoken through XCB's generic request call: the two requests this
// needs (QueryVersion, SelectSelectionInput), laid out as the protocol says.
xcb_extension_t g_xfixes = {"XFIXES", 0};
constexpr std::uint8_t kQueryVersion = 0;
constexpr std::uint8_t kSelectSelectionInput = 2;
constexpr std::uint32_t kSelectionEvents = 1 | 2 | 4;  // owner set, window destroyed, client closed

struct QueryVersion {
  std::uint8_t major_opcode, minor_opcode;
  std::uint16_t length;
  std::uint32_t client_major, client_minor;
};

struct SelectSelectionInput {
  std::uint8_t major_opcode, minor_opcode;
  std::uint16_t length;
  std::uint32_t window, selection, event_mask;
};

template <typename Request>
unsigned int send(xcb_connection_t* c, std::uint8_t opcode, Request& request, bool has_reply) {
  const xcb_protocol_request_t info{1, &g_xfixes, opcode, static_cast<std::uint8_t>(has_reply ? 0 : 1)};
  // XCB writes its own header parts in the two entries before ours.
  iovec parts[3];
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &info);
}

}  // namespace

SelectionWatch::~SelectionWatch() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

Status SelectionWatch::open(const std::string& display_name, const std::string& selection) {
  connection_ = xcb_connect(display_name.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) return error("cannot connect to the X display to watch " + selection);
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &g_xfixes);
  if (ext == nullptr || !ext->present) return error("the X server lacks the XFixes extension");
  event_ = ext->first_event;  // XFixesSelectionNotify is its first event

  QueryVersion version{};
  version.client_major = 5;
  std::free(xcb_wait_for_reply(connection_, send(connection_, kQueryVersion, version, true), nullptr));

  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection_,
                            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(selection.size()),
                                            selection.c_str()),
                            nullptr),
      &std::free);
  if (!atom) return error("cannot name the selection " + selection);
  SelectSelectionInput select{};
  select.window = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  select.selection = atom->atom;
  select.event_mask = kSelectionEvents;
  xcb_generic_error_t* failed = xcb_request_check(
      connection_, xcb_void_cookie_t{send(connection_, kSelectSelectionInput, select, false)});
  if (failed != nullptr) {
    std::free(failed);
    return error("cannot watch the owner of " + selection);
  }
  return {};
}

int SelectionWatch::fd() const {
  // A connection the server closed stays readable: poll() skips it then.
  if (connection_ == nullptr || xcb_connection_has_error(connection_)) return -1;
  return xcb_get_file_descriptor(connection_);
}

int SelectionWatch::read(int limit) {
  int changes = 0;
  int n = 0;
  // Each call reads the socket at most once, and only when nothing read is
  // left over.
  for (; connection_ != nullptr && n < limit; ++n) {
    xcb_generic_event_t* ev = xcb_poll_for_event(connection_);
    if (ev == nullptr) break;
    if ((ev->response_type & 0x7f) == event_) ++changes;
    std::free(ev);
  }
  more_ = n == limit;
  return changes;
}

}  // namespace tessary::x11
