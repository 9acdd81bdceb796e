#pragma once
// Every Xlib header this backend uses, included once in the right order.
// Xlib defines `Status` as a macro, which would rename tessary::Status in
// any file that includes both; it is undone here and spelled XStatus.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#undef Status
using XStatus = int;
