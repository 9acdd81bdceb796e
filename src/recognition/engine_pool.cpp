#include "recognition/engine_pool.h"

#include <cstdlib>

#include "recognition/recognition_error.h"

namespace tessary {

EnginePool::EnginePool(std::filesystem::path data_dir, std::optional<LocaleLanguage> locale, std::uint32_t max_side)
    : data_dir_(std::move(data_dir)), languages_(profile_languages(data_dir_, locale)), max_side_(max_side) {}

EnginePool::Lease::~Lease() {
  if (engine_) pool_->give_back(std::move(engine_));
}

Result<EnginePool::Lease> EnginePool::acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<TextEngine> engine = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(engine));
    }
  }
  if (!languages_) return recognition_error("no text recognition language is installed", kNoEngineCode);
  // Made outside the lock: loading takes a while and others may hand back meanwhile.
  Result<std::unique_ptr<TextEngine>> engine = TextEngine::create(data_dir_, *languages_);
  if (!engine) return Error{engine.error()};
  return Lease(*this, std::move(*engine));
}

void EnginePool::give_back(std::unique_ptr<TextEngine> engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(engine));
}

std::size_t EnginePool::idle_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

EnginePool& process_engine_pool() {
  // Lives until the process ends: recognition threads are detached and may
  // still hold a lease at exit.
  static EnginePool* pool =
      new EnginePool(default_language_data_dir(), user_locale(std::getenv("LC_ALL"), std::getenv("LANG")));
  return *pool;
}

}  // namespace tessary
