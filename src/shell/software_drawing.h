#pragma once

#include <optional>
#include <string>

namespace tessary::shell {

// The web views draw in software. Two parts of this process would still load
// the system's GL driver only to ask what it offers: GDK probing GLX visuals
// when it opens the display, and WebKit asking EGL which buffers it could
// share with the web process. With Mesa that maps LLVM and the rasteriser,
// about 30 MiB, and costs tens of milliseconds at start.
//
// Held around GTK's start, on the main thread before any other thread. The
// environment is as it was found afterwards, so the web process, which needs
// EGL, and the programs we open still get their drivers. Leaves GDK alone when
// the user set GDK_GL, and EGL without libglvnd, which reads its vendor list
// once per process.
class GlDriversKeptOut {
 public:
  GlDriversKeptOut();
  ~GlDriversKeptOut();
  GlDriversKeptOut(const GlDriversKeptOut&) = delete;
  GlDriversKeptOut& operator=(const GlDriversKeptOut&) = delete;

 private:
  std::optional<std::string> gdk_gl_;
};

}  // namespace tessary::shell
