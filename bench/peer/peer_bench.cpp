// Tessary and CopyQ one after the other on the same X desktop, each in a
// throw-away HOME, with the same load: capture delay of random copies, idle
// cost, memory with 1,000 / 10,000 texts and 100 1080p images, and start-up
// to the first captured copy with 10,000 texts. Prints a table.
// Usage: peer_bench <tessary program> <work folder> [copies] [idle seconds]
#include <signal.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "child.h"
#include "imaging/png_encode.h"
#include "load.h"
#include "proc_stats.h"
#include "subject.h"

namespace peer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An extra fixed pause after settle(), before anything is measured.
constexpr auto kSettle = 10s;  // after the first capture: pages load, caches fill
constexpr int kImages = 100;

// Reads the 1, 5 and 15 minute load averages; a missing file prints zeros.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
  return text;
}

// Progress goes to stderr, leaving stdout for the results.
void note(const std::string& subject, const std::string& what) {
  std::fprintf(stderr, "peer: %-7s %s (load %s)\n", subject.c_str(), what.c_str(), load_average().c_str());
}

// Puts `text` on the clipboard through a new xclip owner; returns once it owns it.
class Copier {
 public:
  // The PEER_BENCH_COPIER=1 marker tags every xclip this spawns, so the destructor can find and
  // end those still running.
  explicit Copier(const fs::path& work) : file_(work / "clip.txt"), env_({"PEER_BENCH_COPIER=1"}) {}
  ~Copier() {
    for (pid_t p : program_processes(-1, "PEER_BENCH_COPIER=1")) end_process(p, 1s);
  }
  // Writes the text to a file, starts xclip on it, and succeeds when that process exits within 5
  // s.
  bool copy(const std::string& text) {
    std::ofstream(file_, std::ios::trunc) << text;
    const pid_t pid = spawn({"xclip", "-selection", "clipboard", "-i", file_.string()}, env_);
    return pid > 0 && wait_exit(pid, 5s);
  }

 private:
  fs::path file_;
  Env env_;
};

// Picks the sample at index round(p*(n-1)): for 200 delays and p = 0.95 that is index 189. Returns
// NaN when empty.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Copies a new probe text every ~100 ms from launch until one is stored.
// A program can only have taken probe k before probe k+1 replaced it, so the
// time of that replacement bounds its first capture from above.
double first_capture_ms(Subject& s, Copier& copier, double launched, int& probes) {
  // copied[k] is the wall time at which probe k was put on the clipboard.
  std::vector<double> copied;
  const auto end = Clock::now() + 120s;
  // The lookup runs in the background and is restarted after each answer that finds no probe.
  s.begin_lookup("startup probe ");
  while (Clock::now() < end) {
    copier.copy("startup probe " + std::to_string(copied.size()));
    copied.push_back(wall_ms());
    const auto next = Clock::now() + 100ms;
    while (Clock::now() < next) {
      if (auto found = s.poll_lookup()) {
        int first = -1;
        for (const auto& text : *found) {
          // Skips the 14 characters of "startup probe " to read k; the smallest k found is the
          // earliest probe stored.
          const int k = std::atoi(text.c_str() + 14);
          if (first < 0 || k < first) first = k;
        }
        if (first >= 0) {
          probes = static_cast<int>(copied.size());
          // The bound is the time probe first+1 was copied, or now if it has not been yet. If
          // launched is T and copied[4] is T+520 when probe 3 is first, the result is 520 ms.
          const double by = first + 1 < static_cast<int>(copied.size()) ? copied[first + 1] : wall_ms();
          return by - launched;
        }
        s.begin_lookup("startup probe ");
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  // NaN when nothing was stored within 120 s.
  return NAN;
}

struct Figures {
  std::map<std::string, double> value;
  std::map<std::string, std::string> text;
};

// Launches the program and waits for its first capture; "name" gets the start-up.
bool start(Subject& s, Copier& copier, Figures& f, const std::string& name) {
  // Stamped before launch so process start-up counts.
  const double launched = wall_ms();
  if (!s.launch()) return false;
  int probes = 0;
  const double ms = first_capture_ms(s, copier, launched, probes);
  // A NaN is recorded as well; an empty name records nothing.
  if (!name.empty()) f.value[name] = ms;
  if (std::isnan(ms)) return false;
  s.settle();
  std::this_thread::sleep_for(kSettle);
  return true;
}

void capture_run(Subject& s, Copier& copier, Figures& f, int copies) {
  if (!s.begin_watch()) {
    note(s.name(), "cannot watch its history");
    return;
  }
  // A fixed seed gives both programs the same texts and intervals.
  std::mt19937 rng(20261216);  // the same copies and intervals for both programs
  std::uniform_int_distribution<int> interval_ms(300, 1200);
  std::map<std::string, double> pending;
  std::vector<double> delays;
  // Matches stored texts against copies still pending and records store time minus copy time, both
  // in wall ms. Unknown texts are skipped, and erasing makes each copy count once.
  auto collect = [&](std::chrono::milliseconds wait) {
    for (const auto& [text, when] : s.stored_since(wait)) {
      const auto it = pending.find(text);
      if (it == pending.end()) continue;
      delays.push_back(when - it->second);
      pending.erase(it);
    }
  };
  for (int k = 0; k < copies; ++k) {
    const std::string text = "peer capture " + std::to_string(k) + " " + std::to_string(rng());
    // The deadline is set before copying, so the copy's own time falls inside the interval.
    const auto next = Clock::now() + std::chrono::milliseconds(interval_ms(rng));
    copier.copy(text);
    pending[text] = wall_ms();
    while (Clock::now() < next) collect(20ms);
  }
  // Three more seconds to catch late captures; whatever is still pending counts as lost.
  for (const auto end = Clock::now() + 3s; Clock::now() < end;) collect(20ms);
  s.end_watch();
  f.value["capture median"] = percentile(delays, 0.5);
  f.value["capture p95"] = percentile(delays, 0.95);
  f.value["captured"] = static_cast<double>(delays.size());
  f.value["lost"] = static_cast<double>(pending.size());
}

// Samples the processes present at the start, then measures over the union of those and the
// processes present at the end, deduplicated. CPU seconds become milliseconds.
void idle_run(Subject& s, Figures& f, int seconds) {
  const auto before = s.processes();
  const Usage a = sample_usage(before);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = s.processes();
  after.insert(after.end(), before.begin(), before.end());
  std::sort(after.begin(), after.end());
  after.erase(std::unique(after.begin(), after.end()), after.end());
  const UsageDelta d = usage_between(a, sample_usage(after));
  f.value["idle cpu"] = d.cpu_s * 1000.0;
  f.value["idle wakeups"] = static_cast<double>(d.voluntary + d.involuntary);
  f.value["idle voluntary"] = static_cast<double>(d.voluntary);
  std::string names;
  // Names come from a fresh processes() call, made after the idle period.
  for (pid_t p : s.processes()) names += (names.empty() ? "" : ", ") + process_name(p);
  f.text["processes"] = names;
  std::string by;
  for (const auto& [name, n] : d.wakeups_by_process) by += (by.empty() ? "" : ", ") + name + " " + std::to_string(n);
  f.text["idle by process"] = by;
}

void memory_run(Subject& s, Figures& f, const std::string& name) {
  const Memory m = memory_of(s.processes());
  f.value[name + " pss"] = m.pss_mib;
  f.value[name + " rss"] = m.rss_mib;
  // program_processes(s.pid(), "") selects the program's own processes, giving the "own pss" row.
  f.value[name + " own pss"] = memory_of(program_processes(s.pid(), "")).pss_mib;
  f.value[name + " held"] = static_cast<double>(s.stored_count());
}

using Factory = std::function<std::unique_ptr<Subject>(const fs::path&)>;

struct Contender {
  std::string label;
  Factory make;
  Figures f;
};

// Scenario by scenario, each program in turn, so both meet much the same load
// from whatever else runs on the machine.
void measure(std::vector<Contender>& all, const fs::path& work, Copier& copier, const std::vector<fs::path>& pngs,
             int copies, int idle_s) {
  // For each program: a fresh folder and subject, timed seeding, then the scenario body. stop,
  // reset and folder removal happen whatever the outcome, and the load is recorded only when the
  // body succeeds.
  auto step = [&](const std::string& scenario, auto&& seed, auto&& body) {
    for (auto& c : all) {
      const fs::path root = work / (c.label + "-" + scenario);
      auto s = c.make(root);
      note(s->name(), scenario + ": seeding");
      const auto seeded = Clock::now();
      if (!seed(*s)) {
        note(s->name(), scenario + ": seeding failed");
      } else {
        c.f.value[scenario + " seed s"] = std::chrono::duration<double>(Clock::now() - seeded).count();
        note(s->name(), scenario + ": starting");
        if (body(*s, c.f)) c.f.text[scenario + " load"] = load_average();
        else note(s->name(), scenario + ": did not capture a copy");
      }
      s->stop();
      s.reset();
      fs::remove_all(root);
    }
  };
  // The empty scenario seeds nothing and always succeeds.
  auto none = [](Subject&) { return true; };
  step("empty", none, [&](Subject& s, Figures& f) {
    if (!start(s, copier, f, "startup empty")) return false;
    note(s.name(), "idle");
    idle_run(s, f, idle_s);
    note(s.name(), "capture");
    capture_run(s, copier, f, copies);
    return true;
  });
  // Start-up is recorded only for 10,000 texts; an empty name makes start() skip recording.
  for (int texts : {1'000, 10'000}) {
    const std::string name = std::to_string(texts) + " texts";
    step(name, [&](Subject& s) { return s.seed_texts(texts); }, [&](Subject& s, Figures& f) {
      if (!start(s, copier, f, texts == 10'000 ? "startup 10000" : "")) return false;
      memory_run(s, f, name);
      return true;
    });
  }
  step("images", [&](Subject& s) { return s.seed_images(pngs); }, [&](Subject& s, Figures& f) {
    if (!start(s, copier, f, "")) return false;
    memory_run(s, f, "images");
    return true;
  });
}

void print_table(const Figures& t, const Figures& c, int copies, int idle_s) {
  // A missing key prints NaN. The ratio is printed only when CopyQ's value is non-zero and the
  // quotient is finite: 12 over 48 gives 0.25.
  auto row = [&](const std::string& label, const std::string& key, const char* unit) {
    const auto tv = t.value.find(key), cv = c.value.find(key);
    const double a = tv == t.value.end() ? NAN : tv->second, b = cv == c.value.end() ? NAN : cv->second;
    char ratio[16] = "-";
    if (b != 0 && std::isfinite(a / b)) std::snprintf(ratio, sizeof ratio, "%.2f", a / b);
    std::printf("| %-46s | %11.1f | %11.1f | %6s | %-4s |\n", label.c_str(), a, b, ratio, unit);
  };
  std::printf("\n| %-46s | %11s | %11s | %6s | %-4s |\n", "figure", "Tessary", "CopyQ", "T/C", "unit");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(13, '-').c_str(),
              std::string(13, '-').c_str(), std::string(8, '-').c_str(), std::string(6, '-').c_str());
  const std::string n = std::to_string(copies);
  row("capture delay, median (" + n + " copies)", "capture median", "ms");
  row("capture delay, 95th percentile", "capture p95", "ms");
  row("copies stored", "captured", "");
  row("copies lost (replaced before taken)", "lost", "");
  row("idle CPU time over " + std::to_string(idle_s) + " s", "idle cpu", "ms");
  row("idle wake-ups (context switches) over " + std::to_string(idle_s) + " s", "idle wakeups", "");
  row("  of which voluntary", "idle voluntary", "");
  // These names match the prefixes memory_run writes.
  for (const std::string name : {"1000 texts", "10000 texts", "images"}) {
    const std::string label = name == "images" ? "100 images 1080p" : name;
    row("memory PSS, " + label, name + " pss", "MiB");
    row("memory RSS, " + label, name + " rss", "MiB");
    row("  PSS without the bus helpers it autolaunched", name + " own pss", "MiB");
    row("  clips held then", name + " held", "");
  }
  row("start-up to first capture, 10000 texts", "startup 10000", "ms");
  row("start-up to first capture, empty, first start", "startup empty", "ms");
  row("seeding 10000 texts (set-up, not compared)", "10000 texts seed s", "s");
  row("seeding 100 images (set-up, not compared)", "images seed s", "s");
  // Lists, for each program, the loads stored under "<scenario> load".
  for (const auto* f : {&t, &c}) {
    const char* who = f == &t ? "Tessary" : "CopyQ";
    std::printf("\n%s processes counted: %s\n", who, f->text.count("processes") ? f->text.at("processes").c_str() : "?");
    std::printf("%s idle wake-ups by process: %s\n", who,
                f->text.count("idle by process") ? f->text.at("idle by process").c_str() : "?");
    std::printf("%s load average at the end of each step:", who);
    for (const auto& [k, v] : f->text)
      if (k.size() > 5 && k.compare(k.size() - 5, 5, " load") == 0) std::printf(" [%s] %s;", k.substr(0, k.size() - 5).c_str(), v.c_str());
    std::printf("\n");
  }
}

}  // namespace
}  // namespace peer

int main(int argc, char** argv) {
  using namespace peer;
  // Wrong usage exits with 2.
  if (argc < 3) {
    std::fprintf(stderr, "usage: peer_bench <tessary program> <work folder> [copies] [idle seconds]\n");
    return 2;
  }
  // Stops at once without an X display.
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "peer_bench: no X display (run under scripts/desktop.sh)\n");
    return 1;
  }
  // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path work = argv[2];
  // atoi, with defaults of 200 copies and 60 idle seconds.
  const int copies = argc > 3 ? std::atoi(argv[3]) : 200;
  const int idle_s = argc > 4 ? std::atoi(argv[4]) : 60;
  std::printf("load average at the start: %s\n", load_average().c_str());

  // The images CopyQ is given as PNG files; Tessary gets the same pixels.
  std::vector<fs::path> pngs;
  fs::create_directories(work / "images");
  // The 100 PNG files are written once here and used by every step that seeds images.
  for (int i = 0; i < kImages; ++i) {
    pngs.push_back(work / "images" / (std::to_string(i) + ".png"));
    if (!tessary::save_png(seed_image(i), pngs.back())) {
      std::fprintf(stderr, "peer_bench: cannot write %s\n", pngs.back().c_str());
      return 1;
    }
  }
  // Passing ec makes a failed size query report an error code instead of throwing.
  std::error_code ec;
  std::printf("100 images of 1920x1080, %.0f KiB each as PNG\n",
              static_cast<double>(fs::file_size(pngs[0], ec)) / 1024.0);

  Copier copier(work);
  // print_table relies on this order: Tessary at index 0, CopyQ at index 1.
  std::vector<Contender> all{{"tessary", [&](const fs::path& root) { return make_tessary(root, program); }, {}},
                             {"copyq", [](const fs::path& root) { return make_copyq(root); }, {}}};
  measure(all, work, copier, pngs, copies, idle_s);
  print_table(all[0].f, all[1].f, copies, idle_s);
  std::printf("load average at the end: %s\n", load_average().c_str());
  return 0;
}
