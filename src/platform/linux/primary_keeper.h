#pragma once
// Lends PRIMARY to a paste. xterm and its kin paste PRIMARY, the user's
// middle-click selection, so a paste into them puts what we offer on
// CLIPBOARD there too. What PRIMARY held is read first and served again once
// the paste was taken (a data target sent whole, INCR included) or a short
// while passed. A selection that held nothing is left empty, and so is one
// that could not be read whole or came from a password manager: better no
// selection than half of one, or a secret outliving its own clearing.
// Whoever selects something meanwhile keeps PRIMARY. Runs on the engine
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/selection_owner.h"
#include "platform/linux/selection_reader.h"

namespace tessary::x11 {

// What PRIMARY holds is read within the bounds of a clipboard read (size,
// time and number of targets), its targets together within the size bound
// of one. How long reading it may take in all: a slow owner delays the
// paste no longer than this, and loses its selection.
inline constexpr std::chrono::milliseconds kPrimarySaveLimit{1000};
// How long the paste stays on PRIMARY when nobody takes it.
inline constexpr std::chrono::milliseconds kPrimaryLend{2000};

class PrimaryKeeper {
 public:
  using Done = std::function<void(Status)>;

  // `reader` reads PRIMARY, `primary` owns it; `clipboard` holds the offer
  // lent. `server_time` gives a fresh server time.
  PrimaryKeeper(const SelectionContext& ctx, SelectionReader& reader, SelectionOwner& primary,
                const SelectionOwner& clipboard, std::function<Time()> server_time)
      : ctx_(ctx), reader_(reader), primary_(primary), clipboard_(clipboard), server_time_(std::move(server_time)) {}

  // Puts our CLIPBOARD offer on PRIMARY, what PRIMARY held saved first;
  // `done` once it is there or could not be put there.
  void lend(Done done);
  void on_tick(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> deadline() const;

 private:
  struct Saving {
    std::vector<Done> waiting;
    SteadyClock::time_point end;
    std::vector<std::string> left;  // data targets still to read, the next last
    Offer read;
    std::size_t kept = 0;  // bytes in `read`
  };
  struct Lent {
    std::optional<Offer> before;  // served again; none: PRIMARY is left empty
    Time time;                    // of our take
    std::uint64_t sent;           // the owner's count at the take
    SteadyClock::time_point until;
  };

  bool primary_is_ours() const;
  void start_saving(Done done);
  void on_targets(Conversion r);
  void read_next();
  void on_data(const std::string& target, Conversion r);
  // The save is over: `before` is what to give back; `why_not` says why
  // nothing will be when it could not be read.
  void saved(std::optional<Offer> before, const std::string& why_not);
  void take(std::optional<Offer> before, std::vector<Done> waiting);
  void give_back();

  const SelectionContext& ctx_;
  SelectionReader& reader_;
  SelectionOwner& primary_;
  const SelectionOwner& clipboard_;
  std::function<Time()> server_time_;
  std::optional<Saving> saving_;
  std::optional<Lent> lent_;
};

}  // namespace tessary::x11
