// Clipboard transfers between us and xclip on the X desktop. Prints, per
// case, the median and the fastest of several runs: the whole call, and how
// long the clipboard was held open (what other threads of ours wait for).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../images/screenshot.h"
#include "child_process.h"
#include "clipboard/clipboard_image.h"
#include "clipboard/read_clipboard.h"
#include "clipboard/write_clipboard.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"
#include "platform/linux/linux_backend.h"

using namespace std::chrono;
using tessary::testing::ChildProcess;

namespace {

// Measures how long the clipboard stays open.
class TimedClipboard final : public tessary::platform::Clipboard {
 public:
  // Holds a reference to a clipboard it does not own, so inner must outlive this wrapper; every
  // call other than open and close is passed straight through.
  explicit TimedClipboard(Clipboard& inner) : inner_(inner) {}
  bool open() override {
    bool ok = inner_.open();
    // opened_ moves only when the inner open succeeds.
    if (ok) opened_ = steady_clock::now();
    return ok;
  }
  bool close() override {
    bool ok = inner_.close();
    // Measured after the inner close returns, so the time spent closing is part of the span.
    held_ = steady_clock::now() - opened_;
    return ok;
  }
  bool empty() override { return inner_.empty(); }
  bool empty_if_unchanged(std::uint64_t sequence) override { return inner_.empty_if_unchanged(sequence); }
  bool empty_as_standby(std::uint64_t sequence) override { return inner_.empty_as_standby(sequence); }
  void cancel_standby() override { inner_.cancel_standby(); }
  std::uint64_t sequence_number() override { return inner_.sequence_number(); }
  tessary::platform::ClipboardChange latest_change() override { return inner_.latest_change(); }
  tessary::platform::FormatId register_format(std::string_view name) override { return inner_.register_format(name); }
  bool is_format_available(tessary::platform::FormatId f) override { return inner_.is_format_available(f); }
  std::optional<std::vector<std::uint8_t>> get_data(tessary::platform::FormatId f) override {
    return inner_.get_data(f);
  }
  bool set_data(tessary::platform::FormatId f, std::span<const std::uint8_t> b) override {
    return inner_.set_data(f, b);
  }
  bool set_data_deferred(tessary::platform::FormatId f, Renderer render) override {
    return inner_.set_data_deferred(f, std::move(render));
  }
  std::optional<std::uint64_t> handover_request() override { return inner_.handover_request(); }
  void answer_handover(std::uint64_t sequence, bool kept) override { inner_.answer_handover(sequence, kept); }
  bool offer_as_primary(tessary::platform::WindowHandle w) override { return inner_.offer_as_primary(w); }
  // Only the latest open-to-close span is kept, so callers read it right after each operation.
  double held_ms() const { return duration<double, std::milli>(held_).count(); }

 private:
  Clipboard& inner_;
  steady_clock::time_point opened_;
  steady_clock::duration held_{};
};

struct Figures {
  std::vector<double> total, held;
};

void print(const char* what, Figures f) {
  // show sorts its own copy; the median is the upper middle value, so for 10 runs it is index 5,
  // the 6th smallest, and best is the smallest.
  auto show = [](std::vector<double> v) {
    if (v.empty()) return std::string("-");
    std::sort(v.begin(), v.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "median %7.1f ms, best %7.1f ms", v[v.size() / 2], v.front());
    return std::string(buf);
  };
  std::printf("%-44s call: %s\n", what, show(f.total).c_str());
  // The held line appears only for cases that timed our clipboard; the xclip-only figures leave
  // held empty.
  if (!f.held.empty()) std::printf("%-44s held: %s\n", "", show(f.held).c_str());
}

double ms_since(steady_clock::time_point t) { return duration<double, std::milli>(steady_clock::now() - t).count(); }

// xclip owning `target`; returns once our side sees `format` offered.
std::optional<ChildProcess> xclip_copy(const std::string& target, const std::string& data,
                                       tessary::platform::Clipboard& ours, const char* format) {
  // The sequence number from before xclip starts lets the loop ignore a format left by an earlier
  // owner; polling every 2 ms for up to 20 s, it waits until ownership has changed and the format
  // is offered.
  auto before = ours.sequence_number();
  auto child = ChildProcess::start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, data);
  auto id = ours.register_format(format);
  auto end = steady_clock::now() + seconds(20);
  while (child && steady_clock::now() < end) {
    if (ours.sequence_number() != before && ours.is_format_available(id)) break;
    std::this_thread::sleep_for(milliseconds(2));
  }
  // The child is returned even if the wait ran out; while the caller keeps it, xclip, run in the
  // foreground by -quiet, keeps owning the clipboard.
  return child;
}

// xclip pasting `target`; its own start-up is part of the figure.
std::string xclip_paste(const std::string& target) {
  // Returns empty if xclip cannot be started; output is read with a 30 s limit, then the process
  // is waited on for up to 5 s.
  auto child = ChildProcess::start({"xclip", "-o", "-selection", "clipboard", "-t", target});
  if (!child) return {};
  std::string out = child->read_output(seconds(30));
  child->wait(seconds(5));
  return out;
}

std::string html_of_size(std::size_t size) {
  std::string html = "<div>";
  // Rows are added until the body reaches size - 6 bytes; resize then trims or pads with spaces to
  // exactly that, and the 6-byte '</div>' brings it to size, so 1 << 20 gives 1,048,576 bytes.
  // size must be at least 6.
  for (int i = 0; html.size() < size - 6; ++i) {
    html += "<p class=\"row\">Row " + std::to_string(i) + " with <b>bold</b> caf\xC3\xA9 text</p>\n";
  }
  html.resize(size - 6, ' ');
  return html + "</div>";
}

}  // namespace

int main() {
  auto backend = tessary::x11::LinuxBackend::create();
  // Without an X desktop the benchmark prints the backend's error and exits with status 1.
  if (!backend) {
    std::fprintf(stderr, "no X desktop: %s\n", backend.error().c_str());
    return 1;
  }
  auto platform = (*backend)->platform();
  // All reads and writes go through the timing wrapper, so each case can report how long the
  // clipboard was held.
  TimedClipboard clipboard(*platform.clipboard);
  tessary::platform::Sleeper& sleeper = *platform.sleeper;
  // The codec bundles image decoding, PNG encoding and DIB decoding for the image read and write
  // calls.
  tessary::ImageCodec codec{[](std::span<const std::uint8_t> b) { return tessary::decode_image(b); },
                            [](const tessary::RgbaImage& i) { return tessary::encode_png(i); },
                            [](std::span<const std::uint8_t> b) { return tessary::decode_dib(b); }};

  const std::string html = html_of_size(1 << 20);
  const tessary::RgbaImage shot = tessary::bench::synthetic_screenshot(3840, 2160);
  auto png = tessary::encode_png(shot);
  if (!png) return 1;
  const std::string png_bytes(png->begin(), png->end());
  std::printf("1 MiB HTML fragment; 3840x2160 screenshot, %.1f MiB as PNG\n\n", png->size() / 1048576.0);

  {
    Figures f;
    // owner lives until the end of this block, so xclip serves the HTML through all 10 reads;
    // xclip offers it as text/html, and our side waits for it under 'HTML Format'.
    auto owner = xclip_copy("text/html", html, clipboard, "HTML Format");
    for (int i = 0; i < 10; ++i) {
      auto t = steady_clock::now();
      auto reading = tessary::read_clipboard(clipboard, sleeper);
      f.total.push_back(ms_since(t));
      f.held.push_back(clipboard.held_ms());
      // Each read is checked against the source, so a wrong result is reported instead of being
      // timed silently.
      if (reading.contents.html != html) std::printf("  HTML read back differs!\n");
    }
    print("read 1 MiB HTML copied by xclip", f);
  }
  {
    Figures f, transfer;
    auto owner = xclip_copy("image/png", png_bytes, clipboard, "PNG");
    for (int i = 0; i < 5; ++i) {
      auto t = steady_clock::now();
      auto image = tessary::read_clipboard_image(clipboard, sleeper, codec);
      f.total.push_back(ms_since(t));
      f.held.push_back(clipboard.held_ms());
      // The check compares the width alone, against 3840.
      if (!image || image->width != 3840) std::printf("  image read failed!\n");
    }
    print("read 4K PNG copied by xclip, decoded", f);
  }
  {
    Figures ours, theirs, baseline;
    for (int i = 0; i < 5; ++i) {
      auto t = steady_clock::now();
      bool ok = tessary::write_clipboard(clipboard, sleeper, "x", std::nullopt, html);
      // Our write and xclip's read are timed separately, so the two costs can be told apart.
      ours.total.push_back(ms_since(t));
      ours.held.push_back(clipboard.held_ms());
      t = steady_clock::now();
      std::string got = xclip_paste("text/html");
      theirs.total.push_back(ms_since(t));
      if (!ok || got != html) std::printf("  HTML written differs!\n");
      t = steady_clock::now();
      // TARGETS asks only for the list of formats, so this run measures xclip's start-up with a
      // minimal round trip, which can be set against the paste time above.
      xclip_paste("TARGETS");
      baseline.total.push_back(ms_since(t));
    }
    print("write 1 MiB HTML", ours);
    print("  xclip reads it back (with its start-up)", theirs);
    print("  xclip start-up alone (TARGETS)", baseline);
  }
  {
    Figures ours, theirs;
    // With 3 runs the median printed is index 1, the 2nd smallest.
    for (int i = 0; i < 3; ++i) {
      auto t = steady_clock::now();
      bool ok = tessary::write_clipboard_image(clipboard, sleeper, codec, shot);
      ours.total.push_back(ms_since(t));
      ours.held.push_back(clipboard.held_ms());
      t = steady_clock::now();
      std::string got = xclip_paste("image/png");
      theirs.total.push_back(ms_since(t));
      // The PNG xclip received is decoded and compared pixel for pixel with the source screenshot.
      auto decoded = tessary::decode_image({reinterpret_cast<const std::uint8_t*>(got.data()), got.size()});
      if (!ok || !decoded || decoded->rgba != shot.rgba) std::printf("  image written differs!\n");
    }
    print("write 4K image (PNG encode + bitmap)", ours);
    print("  xclip reads the PNG back (with start-up)", theirs);
  }
  return 0;
}
