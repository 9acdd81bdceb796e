#pragma once
// The history: an in-memory list, newest first, mirrored in the database.
// The list is authoritative; database write errors are ignored.
// Lock order: history before db.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/emitter.h"
#include "base/guarded.h"
#include "base/result.h"
#include "history/clip.h"
#include "history/database.h"

namespace tessary {

struct HistoryStore {
  HistoryStore(std::vector<Clip> clips, Database database, std::filesystem::path images,
               std::filesystem::path icons, std::uint64_t next)
      : history(std::move(clips)),
        db(std::move(database)),
        images_dir(std::move(images)),
        icons_dir(std::move(icons)),
        next_id(next) {}

  Guarded<std::vector<Clip>> history;
  Guarded<Database> db;
  const std::filesystem::path images_dir;
  const std::filesystem::path icons_dir;
  std::atomic<std::uint64_t> next_id;

  std::uint64_t take_id() { return next_id.fetch_add(1); }
};

// Database side of start-up.
Status init_history_schema(Database& db);
Result<std::vector<Clip>> load_history(Database& db, std::uint64_t limit);
Result<std::uint64_t> read_next_id(Database& db);

// Read side.
Clip clone_clip(const Clip& clip);
std::vector<Clip> history_view(HistoryStore& store);
std::string clip_json(const Clip& clip);
std::string serialize_clips(const std::vector<Clip>& clips);
void emit_history(HistoryStore& store, Emitter& emitter);
std::optional<Clip> find_clip(HistoryStore& store, std::uint64_t id);

// Write side.
Clip insert_clip(HistoryStore& store, Clip clip, const RichContent& rich, std::uint64_t limit);
bool move_to_front(HistoryStore& store, const std::function<bool(const Clip&)>& condition);
void touch_clip(HistoryStore& store, Emitter& emitter, std::uint64_t id);
void trim_history(HistoryStore& store, std::uint64_t limit);
void remove_clip(HistoryStore& store, std::uint64_t id);
void clear_clips(HistoryStore& store);
void delete_clips(HistoryStore& store, const std::vector<Clip>& clips);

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
