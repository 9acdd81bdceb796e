#pragma once
// Makes the data offered "when asked for" (a kept image's bitmap, decoded
// from its file) on a thread of its own, so that the engine thread keeps
// answering TARGETS, hand-overs and owner changes meanwhile. A target has
// one rendering at a time, shared by every transfer that sends it and
// dropped when the last of them ends; a request that comes while it is
// being made waits for it. Renderings are made one after another, which
// also bounds the memory they take while they are made.

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/selection_engine.h"

namespace tessary::x11 {

// Touched on the engine thread only.
struct Rendering {
  // The bytes made last, while any transfer still holds them.
  std::weak_ptr<const OfferBuffer> made;
  bool under_way = false;
  // Called once the rendering under way is done (null: it failed), by the
  // ticket of their request.
  std::map<std::uint64_t, std::function<void(const SharedBytes&)>> waiting;
  std::uint64_t tickets = 0;  // the latest ticket given
};

class RenderWorker {
 public:
  using Done = std::function<void(const SharedBytes&)>;
  // `post` runs a job on the engine thread; `report` is called there.
  RenderWorker(std::function<void(std::function<void()>)> post, EngineReport report)
      : post_(std::move(post)), report_(std::move(report)) {}
  ~RenderWorker() { stop(); }
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // The bytes of `data` to `done`, on the engine thread: at once when they
  // are at hand, else once they are made (null: they could not be). Gives
  // the ticket of a request left waiting; 0 when it was answered at once.
  std::uint64_t request(const std::string& target, const OfferedData& data, Done done);
  // Forgets a request left waiting: its `done` is never called. The
  // rendering goes on for the others, or for nobody.
  static void withdraw(Rendering& rendering, std::uint64_t ticket) { rendering.waiting.erase(ticket); }
  // Ends the thread once the rendering under way is done; its result and
  // the renderings not started are dropped.
  void stop();

 private:
  struct Job {
    std::string target;
    std::function<SharedBytes()> render;
    std::shared_ptr<Rendering> rendering;
  };

  void run();

  std::function<void(std::function<void()>)> post_;
  EngineReport report_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// The bytes of `data` when they need not be made: given, or rendered and
// still held by a transfer.
SharedBytes at_hand(const OfferedData& data);

}  // namespace tessary::x11
