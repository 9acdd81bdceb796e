#pragma once
// The history: an in-memory list, newest first, mirrored in the database.
// The list is authoritative; writes the database refuses, and image files
// the disk has no room for, are reported and written again once there is
// room.
// Lock order: history, then db, then the waiting images.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/emitter.h"
#include "base/guarded.h"
#include "base/result.h"
#include "history/clip.h"
#include "history/database.h"

namespace tessary {

// An image file the disk had no room for, as a PNG in memory.
struct WaitingImage {
  std::filesystem::path path;
  std::vector<std::uint8_t> png;
  std::string refusal;  // why it waits, naming the file
};

// Changes of the list that the database refused (a full disk, a lock held
// past the busy timeout). Each is written again, from the list, once the
// database accepts writes; until then the list alone holds them. Only
// touched under the db lock.
struct RefusedWrites {
  // Rows to write from the list: with the rich content when the row itself
  // was refused (it is kept nowhere else), without when an update was.
  std::map<std::uint64_t, std::optional<RichContent>> rows;
  std::set<std::uint64_t> deletions;
  // Reporting: the first refusal of the database and the first of the disk
  // (an image file), then at most once a minute until all is written.
  bool database_refused = false;
  bool disk_refused = false;
  std::uint64_t refused_since_report = 0;
  std::chrono::steady_clock::time_point last_report{};

  bool empty() const { return rows.empty() && deletions.empty(); }
};

// An image file waiting for room: its PNG and the clip it belongs to (none
// for an application icon); dropped when that clip has left the list.
struct WaitingFile {
  std::vector<std::uint8_t> png;
  std::optional<std::uint64_t> clip;
};

struct HistoryStore {
  HistoryStore(std::vector<Clip> clips, Database database, std::filesystem::path images,
               std::filesystem::path icons, std::uint64_t next)
      : history(std::move(clips)),
        db(std::move(database)),
        images_dir(std::move(images)),
        icons_dir(std::move(icons)),
        next_id(next) {}
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;
  ~HistoryStore();

  Guarded<std::vector<Clip>> history;
  Guarded<Database> db;
  const std::filesystem::path images_dir;
  const std::filesystem::path icons_dir;
  std::atomic<std::uint64_t> next_id;
  RefusedWrites refused;  // under the db lock
  // Image files the disk had no room for, by path, written before any
  // refused row. Changed with the db lock held too; a lock of their own so
  // that showing one never waits for the database.
  Guarded<std::map<std::filesystem::path, WaitingFile>> waiting_images;
  // Where refused writes are reported; set before any thread writes.
  std::function<void(const std::string&)> report;

  std::uint64_t take_id() { return next_id.fetch_add(1); }

  // Refused writes are tried again every few seconds by a thread of their
  // own ("history-retry"), started by a refusal while none runs; it ends
  // once nothing waits, and the store stops it when it goes. Called with
  // the db lock held.
  void wake_retry();
  // Stops the retry thread for good, waiting for a retry under way.
  void stop_retry();

 private:
  std::mutex retry_mutex_;  // taken after the db lock, never before it
  std::condition_variable retry_wake_;
  bool retry_stop_ = false;
  bool retry_running_ = false;
  std::thread retry_thread_;
};

// Database side of start-up.
Status init_history_schema(Database& db);
Result<std::vector<Clip>> load_history(Database& db, std::uint64_t limit);
Result<std::uint64_t> read_next_id(Database& db);
// The id of every stored clip, those past the history limit included.
Result<std::set<std::uint64_t>> read_clip_ids(Database& db);

// Read side.
Clip clone_clip(const Clip& clip);
std::vector<Clip> history_view(HistoryStore& store);
std::string clip_json(const Clip& clip);
std::string serialize_clips(const std::vector<Clip>& clips);
void emit_history(HistoryStore& store, Emitter& emitter);
std::optional<Clip> find_clip(HistoryStore& store, std::uint64_t id);

// Write side.
// With `images` (its files the disk had no room for) the row waits with
// them, so that no row is ever stored without its image.
Clip insert_clip(HistoryStore& store, Clip clip, const RichContent& rich, std::uint64_t limit,
                 std::vector<WaitingImage> images = {});
// Keeps an image file the disk refused until there is room, reported like a
// refused row. A clip's file (`clip`) is dropped when the clip goes first.
void keep_image_for_later(HistoryStore& store, WaitingImage image, std::optional<std::uint64_t> clip);
// The PNG of an image file that is still waiting for room.
std::optional<std::vector<std::uint8_t>> waiting_image(HistoryStore& store, const std::filesystem::path& path);
// The id of the clip moved, if one met the condition.
std::optional<std::uint64_t> move_to_front(HistoryStore& store, const std::function<bool(const Clip&)>& condition);
void touch_clip(HistoryStore& store, Emitter& emitter, std::uint64_t id);
void trim_history(HistoryStore& store, std::uint64_t limit);
// The list changes at once; when the database refuses the deletion it is
// kept for later, and the error says so in words for the user.
Status remove_clip(HistoryStore& store, std::uint64_t id);
Status clear_clips(HistoryStore& store);
Status delete_clips(HistoryStore& store, const std::vector<Clip>& clips);
// Writes what the database refused before; true when nothing is left over.
bool retry_refused_writes(HistoryStore& store);
// At a normal quit, once nothing takes new clips: writes what waits one last
// time and closes the database, which folds the write-ahead log into it.
// Changes after this stay in the list alone and are never written.
Status close_history(HistoryStore& store);

struct LinkPreviewChange {
  std::optional<std::string> title;
  bool image = false;
};
struct OcrChange {
  std::string text;
};
using EnrichmentChange = std::variant<LinkPreviewChange, OcrChange>;
void update_enrichment(HistoryStore& store, std::uint64_t id, const EnrichmentChange& change);
RichContent load_rich_content(HistoryStore& store, std::uint64_t id);

}  // namespace tessary
