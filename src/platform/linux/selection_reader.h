#pragma once
// Conversions of the CLIPBOARD selection into our window, one at a time,
// with INCR reassembly and a timeout when the owner stops answering.

#include <deque>
#include <functional>
#include <optional>

#include "platform/linux/selection_context.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

enum class ConvertFailure { none, no_owner, refused, no_data, timeout, closed };

struct Conversion {
  ConvertFailure failure = ConvertFailure::none;
  std::string text;  // why it failed
  Property data;
  bool ok() const { return failure == ConvertFailure::none; }
};

class SelectionReader {
 public:
  using Done = std::function<void(Conversion)>;

  explicit SelectionReader(const SelectionContext& ctx) : ctx_(ctx) {}

  void enqueue(Atom target, Done done);
  void on_selection_notify(const XSelectionEvent& ev);
  void on_property_notify(const XPropertyEvent& ev);
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;
  // Fails everything pending (the engine is stopping).
  void abandon(const std::string& why);

 private:
  struct Request {
    Atom target;
    Done done;
  };
  struct Active {
    Request request;
    Atom property;
    bool incremental = false;
    Property data;
    SteadyClock::time_point deadline;
  };

  void start_next();
  void finish(Conversion result);
  void fail(ConvertFailure why, std::string text);

  const SelectionContext& ctx_;
  std::deque<Request> queue_;
  std::optional<Active> active_;
  unsigned counter_ = 0;
};

}  // namespace tessary::x11
