// Times the history store over 10,000 clips: loading, the page's view and its
// JSON, an insertion at the limit with its trim, a move to the front, and the
// memory the list holds. Prints figures; asserts nothing.
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "history/store.h"

namespace fs = std::filesystem;
using namespace tessary;

namespace {

// Used both as the number of rows filled and as the history limit passed to load_history and
// insert_clip.
constexpr int kClips = 10000;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time consumed by the calling thread only, in milliseconds.
double thread_cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall time, and the CPU time of this thread: on a shared machine the wall
// time also counts the time other processes held the core.
struct Figures {
  // median and p95 and min are wall times; cpu_median is the median of the separately sorted CPU
  // times, so it need not come from the same run as the wall median.
  double median, p95, min, cpu_median;
};

// Runs `body` `runs` times and sorts both series. p95 is the element at min(size-1, size*95/100):
// index 190 of 200 runs, 19 of 20, and 9 of 10, which is the maximum.
Figures time_runs(int runs, const std::function<void()>& body) {
  std::vector<double> t, cpu;
  for (int i = 0; i < runs; ++i) {
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    body();
    t.push_back(ms_since(start));
    cpu.push_back(thread_cpu_ms() - cpu_start);
  }
  std::sort(t.begin(), t.end());
  std::sort(cpu.begin(), cpu.end());
  return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 95 / 100)], t.front(),
          cpu[cpu.size() / 2]};
}

void print(const char* what, const Figures& f) {
  std::printf("  %-38s wall median %8.3f  min %8.3f  p95 %8.3f   cpu median %8.3f ms\n", what,
              f.median, f.min, f.p95, f.cpu_median);
}

// Builds text of `chars` characters from eight words. Since 7 and 8 share no factor, (w*7)%8
// cycles through all eight words. A byte is counted unless it is a UTF-8 lead byte (top bits 11),
// so "é" (two bytes) counts once and is never split. The quote, tab and newline are characters
// JSON must escape, so serialize_clips has escaping to do.
std::string sample_text(std::size_t chars, int seed) {
  std::string s;
  s.reserve(chars + 8);
  static const char* words[] = {"clip ", "board ", "history ", "text ", "line\n", "tab\t",
                                "quote\" ", "caf\xc3\xa9 "};
  int w = seed;
  std::size_t count = 0;  // characters, not bytes
  while (count < chars) {
    for (const char* p = words[(w++ * 7) % 8]; *p && count < chars; ++p) {
      s.push_back(*p);
      if ((static_cast<unsigned char>(*p) & 0xC0) != 0xC0) ++count;
    }
  }
  return s;
}

// Fills the table in one transaction, as years of use would have.
void fill(const fs::path& db_path, std::size_t chars) {
  // Every row goes in under one BEGIN/COMMIT with one prepared statement reset each time; ids run
  // 0..kClips-1 and copied_at rises with the id.
  auto db = Database::open(db_path);
  (void)init_history_schema(*db);
  sqlite3* h = db->handle();
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h,
                     "INSERT INTO clips (id, kind, text, file_paths, source_app, source_bundle, "
                     "copied_at, link_image) VALUES (?1, 'text', ?2, '[]', 'Editor', 'editor', ?3, 0)",
                     -1, &st, nullptr);
  for (int i = 0; i < kClips; ++i) {
    const std::string text = sample_text(chars, i);
    sqlite3_bind_int64(st, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the text, since `text` is destroyed at the end of each
    // iteration.
    sqlite3_bind_text(st, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, 1700000000000 + i);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

// Refills the database from scratch for each text length, then reopens it, so the loading measured
// is a fresh open of a file with kClips rows.
void run(const fs::path& dir, std::size_t chars) {
  std::printf("%d clips of %zu-character texts\n", kClips, chars);
  fs::remove_all(dir);
  fs::create_directories(dir / "images");
  const fs::path db_path = dir / "history.sqlite";
  fill(db_path, chars);

  auto db = Database::open(db_path);
  (void)init_history_schema(*db);
  print("load_history", time_runs(10, [&] { (void)load_history(*db, kClips); }));

  // uordblks is the heap's bytes in use, so the difference taken around one extra load is the size
  // of the loaded list.
  const std::size_t heap_before = mallinfo2().uordblks;
  auto clips = load_history(*db, kClips);
  const std::size_t heap_after = mallinfo2().uordblks;
  std::printf("  %-40s %.1f MiB heap (%zu clips)\n", "history list in memory",
              (heap_after - heap_before) / 1048576.0, clips->size());

  // The store resumes ids after the highest one in the database, as the program would after a
  // restart.
  const std::uint64_t next = *read_next_id(*db);
  HistoryStore store(std::move(*clips), std::move(*db), dir / "images", dir / "icons", next);

  std::vector<Clip> view;
  print("history_view", time_runs(20, [&] { view = history_view(store); }));
  std::string json;
  print("serialize_clips", time_runs(20, [&] { json = serialize_clips(view); }));
  std::printf("  %-40s %.1f MiB\n", "JSON payload", json.size() / 1048576.0);
  print("history_view + serialize_clips",
        time_runs(20, [&] { json = serialize_clips(history_view(store)); }));

  const std::string text = sample_text(chars, 99);
  // The store already holds kClips clips and the limit is kClips, so each timed insertion is
  // followed by a trim.
  print("insert_clip at the limit (with trim)", time_runs(200, [&] {
          Clip c;
          c.id = store.take_id();
          c.text = text;
          c.source_app = "Editor";
          (void)insert_clip(store, std::move(c), {}, kClips);
        }));
  // A vector of the same length with a front insertion and a pop_back, to show how much of the
  // insertion is just shifting every Clip along.
  std::vector<Clip> spare(kClips);
  print("  of which: the list shift alone", time_runs(200, [&] {
          spare.insert(spare.begin(), Clip{});
          spare.pop_back();
        }));
  // The oldest id is read under the history's lock and then moved. Each run moves a different
  // clip, because the clip moved becomes the newest.
  print("move_to_front (oldest entry)", time_runs(200, [&] {
          const std::uint64_t oldest = store.history.with([](const auto& h) { return h.back().id; });
          move_to_front(store, [oldest](const Clip& c) { return c.id == oldest; });
        }));
  std::printf("  sizeof(Clip) = %zu bytes\n\n", sizeof(Clip));
}

}  // namespace

int main(int argc, char** argv) {
  // With --keep-heap the allocator keeps freed memory instead of returning it
  // to the system, so the figures show the work without first-touch page faults.
  if (argc > 1 && std::string(argv[1]) == "--keep-heap") {
    // Blocks below 256 MiB are served from the heap rather than a fresh mmap, and up to 1 GiB of
    // free memory at the top is kept, so freed pages are reused.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::printf("(allocator keeps freed memory)\n");
  }
  const fs::path dir = fs::temp_directory_path() / ("tessary-history-bench-" + std::to_string(getpid()));
  run(dir, 2000);
  // Any second argument stops after the 2000-character run; the folder is then left in place.
  if (argc > 2) return 0;
  run(dir, 100);
  fs::remove_all(dir);
  return 0;
}
