#pragma once
// Recognition engines shared by the recognition threads. Loading an engine
// takes far longer than recognising a small image, so a finished thread hands
// its engine back for the next one instead of dropping it; threads running at
// the same time each get their own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "recognition/languages.h"
#include "recognition/text_engine.h"

namespace tessary {

// The longest image side the engines are given. The engine holds several
// copies of a picture while it reads it: reading a blank 16384 x 16384
// image added a gigabyte to the program's peak. Larger images are refused
// from their header, as engines of this kind refuse them.
inline constexpr std::uint32_t kMaxRecognitionSide = 10000;

class EnginePool {
 public:
  // Engines for the user's languages among those installed in `data_dir`,
  // given images up to `max_side` pixels on a side.
  EnginePool(std::filesystem::path data_dir, std::optional<LocaleLanguage> locale,
             std::uint32_t max_side = kMaxRecognitionSide);

  // An engine for the calling thread until the lease ends.
  class Lease {
   public:
    Lease(EnginePool& pool, std::unique_ptr<TextEngine> engine) : pool_(&pool), engine_(std::move(engine)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    TextEngine& operator*() const { return *engine_; }
    TextEngine* operator->() const { return engine_.get(); }

   private:
    EnginePool* pool_;
    std::unique_ptr<TextEngine> engine_;
  };

  // An idle engine, or a new one; an error when no engine can be made.
  Result<Lease> acquire();

  // The languages engines are made for; absent when none is installed.
  const std::optional<std::string>& languages() const { return languages_; }
  std::uint32_t max_side() const { return max_side_; }
  std::size_t idle_count();

 private:
  void give_back(std::unique_ptr<TextEngine> engine);

  // Idle engines beyond this are dropped, so a burst of images does not keep
  // its memory for good.
  static constexpr std::size_t kMaxIdle = 2;

  const std::filesystem::path data_dir_;
  const std::optional<std::string> languages_;
  const std::uint32_t max_side_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<TextEngine>> idle_;
};

// The program's pool: the system's language data and the user's locale.
EnginePool& process_engine_pool();

}  // namespace tessary
