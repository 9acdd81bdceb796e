// CopyQ, driven only through its own command-line client: `copyq config` for
// the settings, scripts run by `copyq eval` to seed it and to read its rows.
#include <fstream>
#include <thread>

#include "load.h"
#include "subject.h"

namespace peer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNewline = "String.fromCharCode(10)";  // the client expands backslash escapes

class CopyQ : public Subject {
 public:
  explicit CopyQ(const fs::path& root) : Subject("CopyQ", root) {}
  ~CopyQ() override { stop(); }

  bool seed_texts(int count) override {
    // The same texts as seed_text(), oldest first, so row 0 is the newest.
    return seed("for (var i = 0; i < " + std::to_string(count) + "; ++i) add(\"" + seed_text(0).substr(0, 12) +
                "\" + i + \"" + seed_text(0).substr(13) + "\");");
  }

  bool seed_images(const std::vector<fs::path>& pngs) override {
    std::string script = "var files = [";
    for (const auto& p : pngs) script += "\"" + p.string() + "\",";
    script +=
        "];\nfor (var i = 0; i < files.length; ++i) {\n"
        "  var f = new File(files[i]);\n"
        "  if (!f.openReadOnly()) throw 'cannot read ' + files[i];\n"
        "  write(0, 'image/png', f.readAll());\n"
        "  f.close();\n}";
    return seed(script);
  }

  bool launch() override {
    pid_ = spawn({"copyq"}, env_, "/dev/null", (root_ / "copyq.out").string());
    return pid_ > 0;
  }

  // Started for the first time, CopyQ shows its main window; Tessary starts
  // with its panel hidden, so both are compared in the tray.
  void settle() override {
    if (!configured_) configure();
    client({"hide"}, 20s);
  }

  void begin_lookup(const std::string& prefix) override {
    const auto path = script_file("lookup",
                                  "var out = '';\nfor (var i = 0; i < Math.min(count(), 50); ++i) {\n"
                                  "  var t = str(read(i));\n"
                                  "  if (t.substr(0, " + std::to_string(prefix.size()) + ") == '" + prefix +
                                      "') out += t + " + kNewline + ";\n}\nprint(out);");
    lookup_ = std::make_unique<Piped>(std::vector<std::string>{"copyq", "eval", "source('" + path + "')"}, env_);
  }

  std::optional<std::vector<std::string>> poll_lookup() override {
    if (!lookup_) return std::vector<std::string>{};
    auto status = lookup_->finished();
    if (!status) return std::nullopt;
    std::vector<std::string> found;
    if (*status == 0) {
      const std::string& out = lookup_->output();
      for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        found.push_back(out.substr(at, nl - at));
    }
    lookup_.reset();
    return found;
  }

  // A client that polls row 0 every 20 ms, as `copyq read 0` would, and
  // prints each new text with the time it saw it.
  bool begin_watch() override {
    const auto path = script_file("watch",
                                  "var last = str(read(0));\nprint('ready' + " + std::string(kNewline) +
                                      ");\nfor (;;) {\n  var t = str(read(0));\n"
                                      "  if (t != last) { last = t; print(Date.now() + ' ' + t + " + kNewline +
                                      "); }\n  sleep(20);\n}");
    watch_ = std::make_unique<Piped>(std::vector<std::string>{"copyq", "eval", "source('" + path + "')"}, env_);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end)
      for (const auto& line : watch_->lines(100ms))
        if (line == "ready") return true;
    return false;
  }

  std::vector<Stored> stored_since(std::chrono::milliseconds wait) override {
    std::vector<Stored> out;
    if (!watch_) return out;
    for (const auto& line : watch_->lines(wait)) {
      const auto space = line.find(' ');
      if (space == std::string::npos) continue;
      out.emplace_back(line.substr(space + 1), std::stod(line.substr(0, space)));
    }
    return out;
  }

  void end_watch() override { watch_.reset(); }

  long stored_count() override {
    const Ran r = client({"count"}, 20s);
    return r.status == 0 ? std::stol(r.out) : -1;
  }

  void stop() override {
    watch_.reset();
    lookup_.reset();
    if (pid_ > 0) {
      client({"exit"}, 20s);
      if (!wait_exit(pid_, 30s)) end_process(pid_, 5s);
    }
    pid_ = -1;
    end_leftovers();
  }

 private:
  Ran client(std::vector<std::string> args, std::chrono::milliseconds limit) {
    args.insert(args.begin(), "copyq");
    return run(args, env_, limit);
  }

  bool wait_for_server() {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (client({"count"}, 10s).status == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Keep everything it captures up to Tessary's highest limit, from the
  // clipboard only (Tessary does not watch the mouse selection).
  void configure() {
    client({"config", "maxitems", "10000"}, 20s);
    client({"config", "check_clipboard", "true"}, 20s);
    client({"config", "check_selection", "false"}, 20s);
    configured_ = true;
  }

  bool seed(const std::string& script) {
    if (!launch() || !wait_for_server()) return false;
    configure();
    const auto path = script_file("seed", script);
    const bool ok = client({"eval", "source('" + path + "')"}, 600s).status == 0;
    stop();  // it writes its items to disk on exit; the measured run reads them back
    return ok;
  }

  std::string script_file(const std::string& name, const std::string& text) {
    const fs::path path = root_ / (name + ".js");
    std::ofstream(path) << text << "\n";
    return path.string();
  }

  bool configured_ = false;
  std::unique_ptr<Piped> lookup_;
  std::unique_ptr<Piped> watch_;
};

}  // namespace

std::unique_ptr<Subject> make_copyq(const fs::path& root) { return std::make_unique<CopyQ>(root); }

}  // namespace peer
