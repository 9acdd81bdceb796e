#pragma once
// Lends PRIMARY to a paste. xterm and its kin paste PRIMARY, the user's
// middle-click selection, so a paste into them puts what we offer on
// CLIPBOARD there too. What PRIMARY held is read first and served again once
// the window pasted into took the paste (a data target sent whole to its X
// client, INCR included) or a short while passed. Programs that read PRIMARY
// whenever it changes hands (selection sync tools, VM agents) get the paste
// meanwhile without ending the lend: ended by them, the terminal would paste
// the old selection, maybe a command line. A selection that held nothing is
// left empty, and so is one that could not be read whole or came from a
// password manager: better no selection than half of one, or a secret
// outliving its own clearing. Whoever selects something meanwhile keeps
// PRIMARY; while it is being read, the new owner is read instead. Runs on
// the engine thread.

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
// of one, and within EngineTimeouts::primary_save in all.
class PrimaryKeeper {
 public:
  using Done = std::function<void(Status)>;

  // `reader` reads PRIMARY, `primary` owns it; `clipboard` holds the offer
  // lent. `server_time` gives a fresh server time.
  PrimaryKeeper(const SelectionContext& ctx, SelectionReader& reader, SelectionOwner& primary,
                const SelectionOwner& clipboard, std::function<Time()> server_time);

  // Puts our CLIPBOARD offer on PRIMARY for a paste into `pasted_into`
  // (None: not known), what PRIMARY held saved first; `done` once it is
  // there or could not be put there.
  void lend(Window pasted_into, Done done);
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
    // The X client of the window pasted into; none: not known.
    std::optional<XID> client;
    bool taken = false;  // by the paste
    SteadyClock::time_point until;
  };

  bool primary_is_ours() const;
  void start_saving(Done done);
  // Reads what PRIMARY holds from its list on, for the owner of the moment.
  void read_targets();
  void on_targets(Conversion r);
  void read_next();
  void on_data(const std::string& target, Conversion r);
  // The save is over: `before` is what to give back; `why_not` says why
  // nothing will be when it could not be read.
  void saved(std::optional<Offer> before, const std::string& why_not);
  void take(std::optional<Offer> before, std::vector<Done> waiting);
  void on_sent(Window requestor);
  void give_back();

  const SelectionContext& ctx_;
  SelectionReader& reader_;
  SelectionOwner& primary_;
  const SelectionOwner& clipboard_;
  std::function<Time()> server_time_;
  std::optional<Saving> saving_;
  std::optional<Lent> lent_;
  // Of the latest paste, for the lend that serves it.
  std::optional<XID> paste_client_;
};

}  // namespace tessary::x11
