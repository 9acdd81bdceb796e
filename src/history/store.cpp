#include "history/store.h"

#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/clock.h"
#include "base/text.h"
#include "history/image_files.h"
#include "history/statement.h"
#include "history/text_scan.h"

namespace tessary {
namespace {

constexpr std::size_t kViewChars = 2000;

constexpr std::string_view kInsert =
    "INSERT OR REPLACE INTO clips (id, kind, text, rtf, html, width, height, byte_size, "
    "file_paths, source_app, source_bundle, copied_at, masked, link_title, link_image, "
    "ocr_text, image_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
    "?14, ?15, ?16, ?17)";
constexpr std::string_view kMoveToFront = "UPDATE clips SET copied_at = ?1 WHERE id = ?2";
constexpr std::string_view kUpdateEnrichment =
    "UPDATE clips SET link_title = ?1, link_image = ?2, ocr_text = ?3 WHERE id = ?4";
constexpr std::string_view kDelete = "DELETE FROM clips WHERE id = ?1";
constexpr std::string_view kRichContent = "SELECT rtf, html FROM clips WHERE id = ?1";

// Keeps copied_at strictly decreasing along the list, even when two clips
// arrive within one millisecond or the clock was set back.
std::uint64_t next_copied_at(const Clip* newest_other) {
  const std::uint64_t now = now_ms();
  if (newest_other == nullptr) return now;
  return std::max(now, newest_other->copied_at + 1);
}

std::string paths_json(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, paths[i]);
  }
  out += ']';
  return out;
}

// Each write gives SQLite's result: SQLITE_DONE when the database took it.
int failed_prepare(Database& db) {
  if (!db.handle()) return SQLITE_MISUSE;
  const int rc = sqlite3_errcode(db.handle());
  return rc == SQLITE_OK || rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

int write_row(Database& db, const Clip& clip, const RichContent& rich) {
  auto stmt = Statement::prepare(db.handle(), kInsert);
  if (!stmt) return failed_prepare(db);
  const std::string paths = paths_json(clip.file_paths);
  stmt->bind_u64(1, clip.id);
  stmt->bind_text(2, clip_kind_text(clip.kind));
  stmt->bind_text(3, clip.text);
  if (rich.rtf) {
    stmt->bind_blob(4, *rich.rtf);
  } else {
    stmt->bind_null(4);
  }
  stmt->bind_optional_text(5, rich.html);
  stmt->bind_optional_u64(6, clip.width);
  stmt->bind_optional_u64(7, clip.height);
  stmt->bind_optional_u64(8, clip.byte_size);
  stmt->bind_text(9, paths);
  stmt->bind_optional_text(10, clip.source_app);
  stmt->bind_optional_text(11, clip.source_bundle);
  stmt->bind_u64(12, clip.copied_at);
  stmt->bind_optional_text(13, clip.masked);
  stmt->bind_optional_text(14, clip.link_title);
  stmt->bind(15, clip.link_image ? 1 : 0);
  stmt->bind_optional_text(16, clip.ocr_text);
  stmt->bind_optional_u64(17, clip.image_hash);
  return stmt->step();
}

int write_copied_at(Database& db, std::uint64_t id, std::uint64_t copied_at) {
  auto stmt = Statement::prepare(db.handle(), kMoveToFront);
  if (!stmt) return failed_prepare(db);
  stmt->bind_u64(1, copied_at);
  stmt->bind_u64(2, id);
  return stmt->step();
}

int write_enrichment(Database& db, const Clip& clip) {
  auto stmt = Statement::prepare(db.handle(), kUpdateEnrichment);
  if (!stmt) return failed_prepare(db);
  stmt->bind_optional_text(1, clip.link_title);
  stmt->bind(2, clip.link_image ? 1 : 0);
  stmt->bind_optional_text(3, clip.ocr_text);
  stmt->bind_u64(4, clip.id);
  return stmt->step();
}

int delete_row(Database& db, std::uint64_t id) {
  auto stmt = Statement::prepare(db.handle(), kDelete);
  if (!stmt) return failed_prepare(db);
  stmt->bind_u64(1, id);
  return stmt->step();
}

std::string database_file(Database& db) {
  const char* name = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return name && *name ? std::string(name) : std::string("history.sqlite");
}

void say(HistoryStore& store, const std::string& message) {
  if (store.report) store.report(message);
}

// What refused a write: the database a row, or the disk an image file.
enum class Refuser { database, disk };

std::string refuser_name(Refuser by, Database& db) {
  return by == Refuser::database ? "the history database " + database_file(db) : "the disk";
}

// Rows, deletions and image files the history holds until they are written.
std::size_t changes_waiting(HistoryStore& store) {
  const RefusedWrites& r = store.refused;
  return r.rows.size() + r.deletions.size() + store.waiting_images.with([](const auto& w) { return w.size(); });
}

// A full disk refuses every write, of rows and image files alike: the first
// refusal of each refuser is reported with its cause, later ones at most
// once a minute, so the log does not fill up too.
void note_refused(HistoryStore& store, Database& db, Refuser by, const std::string& why) {
  // Closed as the program quits: a late change stays in the list alone, and
  // nothing is retried or reported.
  if (!db.handle()) return;
  RefusedWrites& r = store.refused;
  const auto now = std::chrono::steady_clock::now();
  ++r.refused_since_report;
  bool& reported = by == Refuser::database ? r.database_refused : r.disk_refused;
  if (!reported) {
    reported = true;
    say(store, by == Refuser::database
                   ? refuser_name(by, db) + " refused a write (" + why +
                         "); the clip list keeps every change and writes it as soon as the database can take it"
                   : refuser_name(by, db) + " refused an image file (" + why +
                         "); the clip list keeps every change and writes it as soon as there is room");
  } else if (now - r.last_report >= std::chrono::minutes(1)) {
    say(store, refuser_name(by, db) + " still refuses writes (" + why + "): " +
                   std::to_string(r.refused_since_report) + " refused since the last report, " +
                   std::to_string(changes_waiting(store)) +
                   " changes waiting");
  } else {
    store.wake_retry();
    return;
  }
  r.refused_since_report = 0;
  r.last_report = now;
  store.wake_retry();
}

void queue_row(HistoryStore& store, std::uint64_t id, std::optional<RichContent> rich) {
  auto [entry, added] = store.refused.rows.try_emplace(id, std::move(rich));
  // A refused update of a row whose insert was refused too still needs the insert.
  if (!added && !entry->second && rich) entry->second = std::move(rich);
}

void refuse_row(HistoryStore& store, Database& db, int rc, std::uint64_t id, std::optional<RichContent> rich) {
  queue_row(store, id, std::move(rich));
  note_refused(store, db, Refuser::database, sqlite_error_text(db.handle(), rc));
}

bool in_list(const std::vector<Clip>& list, std::uint64_t id) {
  return std::any_of(list.begin(), list.end(), [id](const Clip& c) { return c.id == id; });
}

// Image files go first: a row waiting with them is written only after them.
// Still no room: false. A file that fails otherwise is dropped, said once.
bool write_waiting_images(HistoryStore& store, const std::vector<Clip>& list, std::size_t& written) {
  std::vector<std::string> dropped;
  bool done = true;
  {
    auto images = store.waiting_images.lock();
    for (auto it = images->begin(); it != images->end();) {
      if (it->second.clip && !in_list(list, *it->second.clip)) {
        it = images->erase(it);
        continue;
      }
      const FileWrite w = write_image_file(it->first, it->second.png);
      if (w.end == FileWriteEnd::no_room) {
        done = false;
        break;
      }
      if (w.end == FileWriteEnd::failed) {
        dropped.push_back(w.error);
      } else {
        ++written;
      }
      it = images->erase(it);
    }
  }
  for (const std::string& why : dropped) {
    say(store, "an image file that waited for room could not be written and is dropped (" + why + ")");
  }
  return done;
}

// Both locks held. Writes what waits, from the list as it is now, with no
// busy wait: a database locked by another program refuses at once instead of
// holding up the list for seconds.
bool write_refused(HistoryStore& store, const std::vector<Clip>& list, Database& db) {
  RefusedWrites& r = store.refused;
  if (r.empty() && store.waiting_images.with([](const auto& w) { return w.empty(); })) return true;
  if (!db.handle()) return false;
  std::size_t written = 0;
  if (!write_waiting_images(store, list, written)) return false;
  sqlite3_busy_timeout(db.handle(), 0);
  bool done = true;
  for (auto it = r.deletions.begin(); it != r.deletions.end();) {
    if (delete_row(db, *it) != SQLITE_DONE) {
      done = false;
      break;
    }
    it = r.deletions.erase(it);
    ++written;
  }
  for (auto it = r.rows.begin(); done && it != r.rows.end();) {
    const std::uint64_t id = it->first;
    const auto found = std::find_if(list.begin(), list.end(), [id](const Clip& c) { return c.id == id; });
    if (found != list.end()) {
      const bool ok = it->second ? write_row(db, *found, *it->second) == SQLITE_DONE
                                 : write_copied_at(db, id, found->copied_at) == SQLITE_DONE &&
                                       write_enrichment(db, *found) == SQLITE_DONE;
      if (!ok) {
        done = false;
        break;
      }
      ++written;
    }
    it = r.rows.erase(it);
  }
  sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
  if (done && (r.database_refused || r.disk_refused)) {
    // The disk took the waiting files before the database took any row.
    const Refuser by = r.database_refused ? Refuser::database : Refuser::disk;
    r.database_refused = r.disk_refused = false;
    r.refused_since_report = 0;
    say(store, refuser_name(by, db) + " accepts writes again; " + std::to_string(written) + " waiting changes written");
  }
  return done;
}

}  // namespace

std::vector<Clip> history_view(HistoryStore& store) {
  auto list = store.history.lock();
  std::vector<Clip> view;
  view.reserve(list->size());
  for (Clip& entry : *list) {
    const std::size_t cut = utf8_cut_after(entry.text, kViewChars);
    if (cut == std::string_view::npos) {
      view.push_back(clone_clip(entry));
      continue;
    }
    // Copies every other field without copying the whole long text first;
    // the entry gets its text back before the lock is released, whatever happens.
    struct Lend {
      Clip& entry;
      std::string text;
      ~Lend() { entry.text = std::move(text); }
    } lend{entry, std::move(entry.text)};
    entry.text.clear();
    Clip copy = clone_clip(entry);
    copy.text.assign(lend.text, 0, cut);
    copy.truncated = true;
    view.push_back(std::move(copy));
  }
  return view;
}

void emit_history(HistoryStore& store, Emitter& emitter) {
  emitter.emit("clipboard-updated", serialize_clips(history_view(store)));
}

std::optional<Clip> find_clip(HistoryStore& store, std::uint64_t id) {
  auto list = store.history.lock();
  for (const Clip& entry : *list) {
    if (entry.id == id) return clone_clip(entry);
  }
  return std::nullopt;
}

Clip insert_clip(HistoryStore& store, Clip clip, const RichContent& rich, std::uint64_t limit,
                 std::vector<WaitingImage> images) {
  clip.rich = rich.rtf.has_value() || rich.html.has_value();
  {
    auto list = store.history.lock();
    clip.copied_at = next_copied_at(list->empty() ? nullptr : &list->front());
  }
  std::string refusal;
  if (!images.empty()) {
    refusal = images.front().refusal;
  } else {
    auto db = store.db.lock();
    if (const int rc = write_row(*db, clip, rich); rc != SQLITE_DONE) refusal = sqlite_error_text(db->handle(), rc);
  }
  {
    auto list = store.history.lock();
    list->insert(list->begin(), clone_clip(clip));
  }
  if (!refusal.empty()) {
    // Queued once the clip is in the list: a retry in between would take
    // the clip for one already deleted and drop what waits for it.
    auto db = store.db.lock();
    {
      auto waiting = store.waiting_images.lock();
      for (WaitingImage& image : images) {
        waiting->insert_or_assign(std::move(image.path), WaitingFile{std::move(image.png), clip.id});
      }
    }
    queue_row(store, clip.id, rich);
    note_refused(store, *db, images.empty() ? Refuser::database : Refuser::disk, refusal);
  }
  trim_history(store, limit);
  return clip;
}

void keep_image_for_later(HistoryStore& store, WaitingImage image, std::optional<std::uint64_t> clip) {
  auto db = store.db.lock();
  store.waiting_images.with(
      [&](auto& w) { w.insert_or_assign(std::move(image.path), WaitingFile{std::move(image.png), clip}); });
  note_refused(store, *db, Refuser::disk, image.refusal);
}

std::optional<std::vector<std::uint8_t>> waiting_image(HistoryStore& store, const std::filesystem::path& path) {
  auto waiting = store.waiting_images.lock();
  const auto found = waiting->find(path);
  if (found == waiting->end()) return std::nullopt;
  return found->second.png;
}

std::optional<std::uint64_t> move_to_front(HistoryStore& store, const std::function<bool(const Clip&)>& condition) {
  auto list = store.history.lock();
  const auto found = std::find_if(list->begin(), list->end(), condition);
  if (found == list->end()) return std::nullopt;
  const std::uint64_t id = found->id;
  const Clip* newest_other = nullptr;
  if (found != list->begin()) {
    newest_other = &list->front();
  } else if (list->size() > 1) {
    newest_other = &(*list)[1];
  }
  found->copied_at = next_copied_at(newest_other);
  {
    auto db = store.db.lock();
    if (const int rc = write_copied_at(*db, found->id, found->copied_at); rc != SQLITE_DONE) {
      refuse_row(store, *db, rc, found->id, std::nullopt);
    }
  }
  // One move per entry in front of it, instead of the three a rotation costs.
  Clip moved = std::move(*found);
  std::move_backward(list->begin(), found, found + 1);
  list->front() = std::move(moved);
  return id;
}

void touch_clip(HistoryStore& store, Emitter& emitter, std::uint64_t id) {
  move_to_front(store, [id](const Clip& c) { return c.id == id; });
  emit_history(store, emitter);
}

void trim_history(HistoryStore& store, std::uint64_t limit) {
  auto list = store.history.lock();
  if (list->size() <= limit) return;
  const auto keep = list->begin() + static_cast<std::ptrdiff_t>(limit);
  std::vector<Clip> removed(std::make_move_iterator(keep), std::make_move_iterator(list->end()));
  list->erase(keep, list->end());
  // A refused deletion is reported and kept for later; nobody asked for this one.
  (void)delete_clips(store, removed);
}

Status remove_clip(HistoryStore& store, std::uint64_t id) {
  auto list = store.history.lock();
  const auto found =
      std::find_if(list->begin(), list->end(), [id](const Clip& c) { return c.id == id; });
  if (found == list->end()) return {};
  std::vector<Clip> removed;
  removed.push_back(std::move(*found));
  list->erase(found);
  return delete_clips(store, removed);
}

Status clear_clips(HistoryStore& store) {
  std::vector<Clip> removed;
  {
    auto list = store.history.lock();
    removed.swap(*list);
  }
  return delete_clips(store, removed);
}

Status delete_clips(HistoryStore& store, const std::vector<Clip>& clips) {
  if (clips.empty()) return {};
  auto db = store.db.lock();
  std::string refused;
  auto stmt = Statement::prepare(db->handle(), kDelete);
  for (const Clip& clip : clips) {
    // A row still waiting to be written must not come back after its clip went.
    store.refused.rows.erase(clip.id);
    int rc = failed_prepare(*db);
    if (stmt) {
      stmt->bind_u64(1, clip.id);
      rc = stmt->step();
      stmt->reset();
    }
    if (rc != SQLITE_DONE) {
      store.refused.deletions.insert(clip.id);
      if (refused.empty()) refused = sqlite_error_text(db->handle(), rc);
      note_refused(store, *db, Refuser::database, sqlite_error_text(db->handle(), rc));
    }
    const std::string id = std::to_string(clip.id);
    for (const char* suffix : {".png", "-thumb.png", "-link.png"}) {
      const std::filesystem::path file = store.images_dir / (id + suffix);
      store.waiting_images.with([&](auto& w) { w.erase(file); });
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  }
  if (refused.empty()) return {};
  return error("Could not delete from " + database_file(*db) + ": " + refused +
               ". The change is not saved yet; it is written as soon as the database can take it.");
}

void update_enrichment(HistoryStore& store, std::uint64_t id, const EnrichmentChange& change) {
  auto list = store.history.lock();
  const auto found =
      std::find_if(list->begin(), list->end(), [id](const Clip& c) { return c.id == id; });
  if (found == list->end()) return;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, LinkPreviewChange>) {
          found->link_title = c.title;
          found->link_image = c.image;
        } else {
          found->ocr_text = c.text;
        }
      },
      change);
  auto db = store.db.lock();
  if (const int rc = write_enrichment(*db, *found); rc != SQLITE_DONE) refuse_row(store, *db, rc, id, std::nullopt);
}

bool retry_refused_writes(HistoryStore& store) {
  auto list = store.history.lock();
  auto db = store.db.lock();
  return write_refused(store, *list, *db);
}

HistoryStore::~HistoryStore() { stop_retry(); }

void HistoryStore::stop_retry() {
  {
    std::lock_guard<std::mutex> g(retry_mutex_);
    retry_stop_ = true;
  }
  retry_wake_.notify_all();
  // Once stopped, wake_retry() leaves the thread alone.
  if (retry_thread_.joinable()) retry_thread_.join();
}

Status close_history(HistoryStore& store) {
  store.stop_retry();
  auto list = store.history.lock();
  auto db = store.db.lock();
  if (!write_refused(store, *list, *db)) {
    const RefusedWrites& r = store.refused;
    say(store, refuser_name(r.database_refused ? Refuser::database : Refuser::disk, *db) +
                   " still refuses writes as the program quits: " +
                   std::to_string(changes_waiting(store)) +
                   " changes are not saved");
  }
  return db->close();
}

void HistoryStore::wake_retry() {
  std::lock_guard<std::mutex> g(retry_mutex_);
  if (retry_running_ || retry_stop_) return;
  // One that ended needs none of the caller's locks to finish.
  if (retry_thread_.joinable()) retry_thread_.join();
  try {
    retry_thread_ = std::thread([this] {
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(retry_mutex_);
          if (retry_wake_.wait_for(lock, std::chrono::seconds(2), [this] { return retry_stop_; })) return;
        }
        auto list = history.lock();
        auto connection = db.lock();
        if (write_refused(*this, *list, *connection)) {
          // Ends while still holding the db lock, under which every refusal
          // is queued: a refusal after this one starts a new thread.
          std::lock_guard<std::mutex> g(retry_mutex_);
          retry_running_ = false;
          return;
        }
      }
    });
    // Named here rather than by the thread itself, so it has its name
    // from the start.
    pthread_setname_np(retry_thread_.native_handle(), "history-retry");
    retry_running_ = true;
  } catch (const std::system_error&) {
    // No thread now: the next refused write asks again.
  }
}

RichContent load_rich_content(HistoryStore& store, std::uint64_t id) {
  auto db = store.db.lock();
  auto stmt = Statement::prepare(db->handle(), kRichContent);
  if (!stmt) return {};
  stmt->bind_u64(1, id);
  if (stmt->step() != SQLITE_ROW) return {};
  sqlite3_stmt* row = stmt->get();
  RichContent out;
  switch (sqlite3_column_type(row, 0)) {
    case SQLITE_NULL: break;
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(row, 0));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(row, 0));
      out.rtf = n ? std::string(p, n) : std::string();
      break;
    }
    default: return {};
  }
  switch (sqlite3_column_type(row, 1)) {
    case SQLITE_NULL: break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(row, 1));
      if (!is_valid_utf8(std::string_view(p, n))) return {};
      out.html = std::string(p, n);
      break;
    }
    default: return {};
  }
  return out;
}

}  // namespace tessary
