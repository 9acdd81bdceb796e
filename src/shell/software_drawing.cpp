#include "shell/software_drawing.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tessary::shell {
namespace {

constexpr const char* kGdkGl = "GDK_GL";
// Set, even empty, it is the only place libglvnd looks for EGL drivers.
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// Reads EGL's vendor list now, while it names no driver: WebKit's later
// calls in this process find none and its UI side goes without.
void settle_egl_vendors_empty() {
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);  // WebKit's own
  if (!egl) return;
  using QueryString = const char* (*)(void* display, int name);
  constexpr int kEglExtensions = 0x3055;
  if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) {
    const std::optional<std::string> vendors = get(kEglVendors);
    setenv(kEglVendors, "", 1);
    (void)query(nullptr, kEglExtensions);
    restore(kEglVendors, vendors);
  }
  dlclose(egl);
}

}  // namespace

GlDriversKeptOut::GlDriversKeptOut() : gdk_gl_(get(kGdkGl)) {
  settle_egl_vendors_empty();
  if (!gdk_gl_) setenv(kGdkGl, "disable", 1);
}

GlDriversKeptOut::~GlDriversKeptOut() { restore(kGdkGl, gdk_gl_); }

}  // namespace tessary::shell
