#pragma once
// Conversions of one selection (CLIPBOARD, or PRIMARY) into a window of the
// reader's own, one at a time, with INCR reassembly and a timeout when the
// owner stops answering. What one conversion brings is bounded in size and in
// time; a transfer that passes either is dropped, and so is the owner's
// window of ours it was writing into, so that nothing it still sends lands
// anywhere. After such a drop the same owner is not asked again until the
// selection changes hands. A conversion is meant for the owner of the moment
// it was asked for: once the selection changes hands, whatever is under way
// or still queued fails.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/selection_context.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

enum class ConvertFailure { none, no_owner, refused, no_data, timeout, too_large, owner_changed, closed };

struct Conversion {
  ConvertFailure failure = ConvertFailure::none;
  std::string text;  // why it failed
  Property data;
  bool cut = false;  // longer than the limit; the data is its beginning
  bool ok() const { return failure == ConvertFailure::none; }
};

struct ReadLimit {
  std::size_t bytes = kMaxTransferBytes;
  // Longer data is cut to `bytes` (a list read in part) instead of dropped.
  bool keep_prefix = false;
};

class SelectionReader {
 public:
  using Done = std::function<void(Conversion)>;

  // `selection` names the context's atom of the selection read.
  explicit SelectionReader(const SelectionContext& ctx,
                           Atom SelectionContext::*selection = &SelectionContext::clipboard)
      : ctx_(ctx), selection_(selection) {}

  void enqueue(Atom target, Done done, ReadLimit limit = {});
  void on_selection_notify(const XSelectionEvent& ev);
  void on_property_notify(const XPropertyEvent& ev);
  // The selection changed hands: what was asked of the owner before fails.
  void on_owner_changed();
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;
  // Fails everything pending (the engine is stopping, or the reads are no
  // longer wanted).
  void abandon(const std::string& why);

 private:
  struct Request {
    Atom target;
    Done done;
    ReadLimit limit;
    std::uint64_t owner_changes;  // when it was asked for
  };
  struct Active {
    Request request;
    Atom property;
    bool incremental = false;
    std::size_t allowed = 0;  // bytes the transfer may bring in all
    std::size_t announced = 0;
    Property data;
    SteadyClock::time_point silence;  // each answer of the owner moves it
    SteadyClock::time_point end;      // nothing moves it
  };

  Window window();
  // Destroys the window conversions are asked into; the next makes another.
  void retire_window();
  void start_next();
  void finish(Conversion result);
  void fail(ConvertFailure why, std::string text);
  // Ends the conversion while the owner may still write to our window;
  // `give_up`: and asks this owner for nothing more.
  void drop(ConvertFailure why, const std::string& reason, bool give_up);
  // The same without a word in the report: nothing went wrong.
  void cut_off(ConvertFailure why, std::string text);
  // The piece or property just read passed what the transfer may bring.
  void over_limit();

  Atom selection() const { return ctx_.*selection_; }
  // "clipboard" or "PRIMARY", for messages.
  const char* named() const;

  const SelectionContext& ctx_;
  Atom SelectionContext::*selection_;
  Window window_ = None;
  std::deque<Request> queue_;
  std::optional<Active> active_;
  unsigned counter_ = 0;
  std::uint64_t owner_changes_ = 0;
  // Owner changes counted when the owner was given up on.
  std::optional<std::uint64_t> given_up_at_;
};

// The report's line for data of `target` that was dropped and why.
std::string dropped_line(std::string_view target, std::string_view reason,
                         std::string_view selection = "clipboard");

}  // namespace tessary::x11
