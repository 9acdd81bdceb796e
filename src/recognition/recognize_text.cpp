#include "recognition/recognize_text.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "base/read_file.h"
#include "base/return_memory.h"
#include "base/text.h"
#include "imaging/decode.h"
#include "state/decode_gate.h"
#include "state/log.h"
#include "recognition/recognition_error.h"

namespace tessary {
namespace {

Result<std::string> recognize(EnginePool& engines, std::vector<std::uint8_t> bytes) {
  Result<RgbaImage> image = decode_image(bytes, DecodeBudget{.max_side = engines.max_side()});
  bytes = std::vector<std::uint8_t>();  // the file is not needed once its pixels are out
  if (!image) return recognition_error("the image was not accepted: " + image.error(), kImageNotAcceptedCode);
  Result<EnginePool::Lease> engine = engines.acquire();
  if (!engine) return Error{engine.error()};
  Result<std::vector<std::string>> lines = (*engine)->recognize_lines(std::move(*image));
  if (!lines) return Error{lines.error()};
  return join_lines(*lines);
}

// Nothing when the file cannot be read. The file, its pixels and the
// engine's copy of them are held only while the permit is.
std::optional<Result<std::string>> recognize_file(EnginePool& engines, const std::filesystem::path& path) {
  const CountingGate::Permit permit = decode_gate().enter();
  Result<std::vector<std::uint8_t>> bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return recognize(engines, std::move(*bytes));
}

}  // namespace

void recognize_text(HistoryStore& store, Emitter& emitter, EnginePool& engines,
                    const std::filesystem::path& image, std::uint64_t id) {
  std::optional<Result<std::string>> text = recognize_file(engines, image);
  if (!text) return;
  // The pixels and the engine's copies of them are gone by now.
  return_free_memory();
  if (!*text) {
    log_line("text recognition failed: " + text->error());
    return;
  }
  if (is_blank(**text)) return;
  update_enrichment(store, id, OcrChange{std::move(**text)});
  emit_history(store, emitter);
}

std::function<void(std::filesystem::path, std::uint64_t)> recognition_starter(HistoryStore& store,
                                                                              Emitter& emitter,
                                                                              EnginePool& engines) {
  return [&store, &emitter, &engines](std::filesystem::path image, std::uint64_t id) {
    try {
      std::thread([&store, &emitter, &engines, image = std::move(image), id] {
        pthread_setname_np(pthread_self(), "recognize-text");
        recognize_text(store, emitter, engines, image, id);
      }).detach();
    } catch (const std::system_error&) {
      fatal_stop("failed to spawn thread");
    }
  };
}

}  // namespace tessary
