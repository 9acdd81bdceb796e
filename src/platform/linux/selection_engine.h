#pragma once
// The CLIPBOARD selection over a connection of our own, driven by one named
// thread, so that any thread (watcher, workers, UI) can read and write it
// without touching GTK's connection and without deadlocking on itself.
//
// Supports: reading TARGETS and any target (INCR included); owning the
// selection with a set of targets and serving them (TARGETS, TIMESTAMP,
// INCR for large data) until another owner takes over; counting owner
// changes through XFixes, our own included, and telling an owner that went
// away from one that took over. A peer that stops answering or vanishes
// mid-transfer is dropped after a timeout. Any program on the display can
// own the clipboard, so what is read from another owner is bounded in size
// and time, and its list of targets in length.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/large_buffer.h"

namespace tessary::x11 {

using SharedBytes = std::shared_ptr<const OfferBuffer>;

// The one rendering of a target made when asked for (render_worker.h).
struct Rendering;

struct OfferedData {
  std::string type;  // the property type announced; the target name when empty
  SharedBytes bytes;  // shared between targets that carry the same data
  // Set instead of `bytes` for data made only when asked for; it gives null
  // when it cannot be made. Runs on the engine's rendering thread, one
  // rendering at a time.
  std::function<SharedBytes()> render;
  // Set by the owner that offers rendered data and shared by copies of the
  // offer (CLIPBOARD lent to PRIMARY), so that they share its rendering.
  std::shared_ptr<Rendering> rendering = nullptr;
};

// Target name -> data.
using Offer = std::map<std::string, OfferedData>;

struct EngineTimeouts {
  // How long an owner or requestor may stay silent before it is given up.
  std::chrono::milliseconds peer{2000};
  // How long reading one target may take in all, however often the owner
  // answers: an owner that keeps sending never ends a transfer by itself.
  std::chrono::milliseconds transfer{10000};
  // How long a program that quits waits for us to keep its clipboard before
  // it is refused; it waits for the answer before it exits.
  std::chrono::milliseconds handover{3000};
  // How long reading PRIMARY before a paste lends it may take in all: a
  // slow owner delays the paste no longer than this, and loses its
  // selection.
  std::chrono::milliseconds primary_save{1000};
  // How long a paste stays on PRIMARY when the window pasted into does not
  // take it.
  std::chrono::milliseconds primary_lend{2000};
  // How long after clearing the selection an owner that handed it over may
  // take to go for the clear to count as part of its quitting.
  std::chrono::milliseconds quit{2000};
  // How long after its hand-over ended (answered, refused, or taken by
  // another manager) an owner's clear still follows it. GTK clears within
  // milliseconds of hearing back; anyone can ask for a hand-over naming the
  // owner, so one that old no longer counts.
  std::chrono::milliseconds handover_clear{2000};
  // How long sending one target to a requestor may take in all, however
  // often it takes a piece: a reader that trickles would otherwise hold the
  // data (a bitmap of hundreds of MiB) for hours. A minute sends a 1 GiB
  // bitmap to a reader at a third of the speed xclip reads on a busy machine.
  std::chrono::milliseconds sending{60000};
  // How long a request may wait for data made when asked for before it is
  // refused: a rendering that never ends holds no place past it. GTK gives
  // up on an answer as late.
  std::chrono::milliseconds rendering{30000};
};

// How many transfers of what we offer may be under way at once, requests
// waiting for their data to be made included; a request beyond either cap is
// refused at once. Every transfer of rendered data holds that rendering, and
// each is a requestor we keep track of. Programs read one target at a time,
// so a few per program leave room for several of its windows; all the
// programs of a desktop seldom read at once.
struct ServeCaps {
  std::size_t per_client = 4;  // windows of one X client count together
  std::size_t total = 32;
};

// The most one target read from another owner may bring. Far more than a
// user copies (an uncompressed 8K screenshot, 7680 x 4320 x 4 bytes, is
// 126.6 MiB; texts of tens of millions of characters) and far below the
// memory of the machine, as the data is copied a few times on its way into
// the history. A larger transfer is dropped.
inline constexpr std::size_t kMaxTransferBytes = std::size_t(128) << 20;
// Past what an owner announces for an incremental transfer, what it may send
// before the transfer is dropped (the announced size is only a lower bound).
inline constexpr std::size_t kAnnounceMargin = std::size_t(64) << 10;
// The targets read from an owner's list; real programs offer a few dozen.
inline constexpr std::size_t kMaxTargets = 1024;

// Where the engine says why it dropped what an owner sent.
using EngineReport = std::function<void(const std::string&)>;

struct SelectionChange {
  std::uint64_t count = 0;  // as change_count() counts it
  // The owner's window or connection went away: nobody serves the selection.
  bool owner_gone = false;
  // Our standby went on the clipboard as its owner quit; `kept_for` is the
  // change it was set for.
  bool kept = false;
  std::uint64_t kept_for = 0;
};

class SelectionEngine {
 public:
  // Opens its own connection to `display_name` (nullptr: $DISPLAY).
  static Result<std::unique_ptr<SelectionEngine>> start(const char* display_name = nullptr,
                                                        EngineTimeouts timeouts = {}, EngineReport report = {},
                                                        ServeCaps caps = {});
  ~SelectionEngine();
  SelectionEngine(const SelectionEngine&) = delete;
  SelectionEngine& operator=(const SelectionEngine&) = delete;

  // Number of owner changes seen since the start, our own included.
  std::uint64_t change_count() const;
  // The latest owner change and its number, read together.
  SelectionChange last_change() const;

  // Reads are of the owner of the moment they are asked for, and fail when
  // the clipboard changes hands before they are done. Given `change` (a
  // change_count()), they are of the owner of that change only: several
  // reads of one owner do not end up with another's data.
  //
  // The targets the current owner offers (the first kMaxTargets of its list,
  // those the server can name); empty when nobody owns it.
  Result<std::vector<std::string>> targets(std::optional<std::uint64_t> change = std::nullopt);
  // The data of one target, INCR transfers reassembled; an error when it
  // passes kMaxTransferBytes, the transfer deadline or, by more than
  // kAnnounceMargin, the size announced for it. Of our own offer, rendered
  // data is made away from the engine thread (or shared with a transfer).
  Result<std::vector<std::uint8_t>> convert(const std::string& target,
                                            std::optional<std::uint64_t> change = std::nullopt);
  // Says in the report, as the bounds above do, that the owner's `target`
  // was dropped and why.
  void report_dropped(const std::string& target, const std::string& reason);
  // Becomes the owner offering `offer`; returns once the change is counted,
  // so change_count() read afterwards includes it. With `if_count`, only
  // while change_count() is still that: the check and the take are one step
  // (under a server grab), so a newer owner is never overridden.
  Status own(Offer offer, std::optional<std::uint64_t> if_count = std::nullopt);
  // Gives the clipboard up (no owner) when we hold it, under the same
  // condition as own().
  Status disown(std::optional<std::uint64_t> if_count = std::nullopt);
  // Holds `offer` back until the owner of change `count` quits, then owns
  // the selection with it at once, under own()'s condition (nothing newer
  // than that going). Quitting is its window or connection going while it
  // owns the selection; or, for an owner that handed its contents over (to
  // us, or to another clipboard manager that took them from it), a clear
  // that follows and its window's going within `EngineTimeouts::quit`. One
  // standby at a time; fails when the selection has changed hands since
  // `count`.
  Status stand_by(Offer offer, std::uint64_t count);
  void cancel_standby();

  // The change count of the contents that a quitting program asks to have
  // kept (CLIPBOARD_MANAGER), while it waits for the answer.
  std::optional<std::uint64_t> handover_request() const;
  // Answers the request handover_request() gave `change` for; dropped when
  // another request waits by now.
  void answer_handover(std::uint64_t change, bool kept);
  // Offers what we hold on CLIPBOARD on PRIMARY as well, for a paste into
  // `pasted_into` (an X window; 0: not known), and gives PRIMARY back
  // afterwards (see PrimaryKeeper); fails when the clipboard is not ours.
  Status own_primary(std::uint64_t pasted_into = 0);
  // True while we hold the selection.
  bool owned() const;
  // INCR transfers we are still sending.
  std::size_t transfers_in_flight() const;

  class Core;

 private:
  explicit SelectionEngine(std::unique_ptr<Core> core);
  std::unique_ptr<Core> core_;
};

}  // namespace tessary::x11
