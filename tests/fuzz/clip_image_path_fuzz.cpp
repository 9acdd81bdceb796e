// Request paths of the `clipimg` scheme: whatever a page asks for, only the
// files of the images and icons folders come back, and a full image only for
// an image clip.

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "history/images/clip_image_scheme.h"
#include "history/store.h"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// A store with clip 12 (an image) and clip 13 (a text), their files, an icon
// and files just outside both folders. Each file holds its own name.
struct World {
  fs::path dir = fs::temp_directory_path() / ("tessary-fuzz-clipimg-" + std::to_string(::getpid()));
  std::unique_ptr<HistoryStore> store;
  std::set<std::string> servable = {"images/12.png", "images/12-thumb.png", "images/12-link.png",
                                    "images/13-thumb.png", "icons/tool.png", "icons/a.b_c-d.png"};

  World() {
    fs::remove_all(dir);
    fs::create_directories(dir / "images");
    fs::create_directories(dir / "icons");
    for (const char* name : {"images/12.png", "images/12-thumb.png", "images/12-link.png", "images/13.png",
                             "images/13-thumb.png", "icons/tool.png", "icons/a.b_c-d.png", "secret.png",
                             "images.png", "icons.png", "secret", "history.sqlite.png"}) {
      std::ofstream(dir / name, std::ios::binary) << name;
    }
    auto db = Database::open(dir / "history.sqlite");
    FUZZ_CHECK(db.ok());
    FUZZ_CHECK(init_history_schema(*db).ok());
    store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir / "images", dir / "icons", 100);
    for (const auto& [id, kind] : {std::pair{12u, ClipKind::image}, std::pair{13u, ClipKind::text}}) {
      Clip clip;
      clip.id = id;
      clip.kind = kind;
      clip.text = "clip";
      insert_clip(*store, clip, {}, 100);
    }
  }
  ~World() {
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view path = fuzz::as_text({data, size});

  const ClipImageResponse response = serve_clip_image(*world.store, path);
  if (response.status == 200) {
    const std::string body(response.body.begin(), response.body.end());
    FUZZ_CHECK(world.servable.count(body) == 1);
    FUZZ_CHECK(response.headers.size() == 2);
  } else {
    FUZZ_CHECK(response.status == 404);
    FUZZ_CHECK(response.headers.empty() && response.body.empty());
  }

  // A clip id is its digits with an optional "+" in front, nothing else.
  if (const auto id = parse_clip_id(path)) {
    std::string_view digits = path.starts_with('+') ? path.substr(1) : path;
    std::uint64_t expected = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    FUZZ_CHECK(ec == std::errc() && end == digits.data() + digits.size() && *id == expected);
  }

  const std::string decoded = percent_decode(path);
  FUZZ_CHECK(is_valid_utf8(decoded));
  if (path.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == sanitize_utf8(path));
  return 0;
}
