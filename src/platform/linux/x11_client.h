#pragma once
// Which X client made a window, and which program that client is. Every
// window a client creates carries its client's resource base, so two
// windows of one program (xterm's paste requestor and its main window, a
// daemon's selection windows) are told to be the same client. Needs the
// server's X-Resource extension (1.2); without it nothing is known.

#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/linux/xlib.h"

namespace tessary::x11 {

// The resource base of the client that created `window` (whether or not
// the window is still there); none when that client is gone or the server
// cannot tell.
std::optional<XID> client_of(Display* display, Window window);

// The process of that client, as the server saw it connect (local clients).
std::optional<pid_t> client_pid(Display* display, Window window);

// A name a user knows the program by: its process name, else the window's
// WM_CLASS, with the window's id; "window 0x..." when neither is known.
std::string describe_client(Display* display, Window window);

// The same without the window id: one program keeps one name across the
// windows it makes.
std::string client_program(Display* display, Window window);

}  // namespace tessary::x11
