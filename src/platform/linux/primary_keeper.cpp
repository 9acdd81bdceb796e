#include "platform/linux/primary_keeper.h"

#include <algorithm>
#include <string_view>

#include "platform/linux/format_map.h"
#include "platform/linux/x11_client.h"

namespace tessary::x11 {
namespace {

// Targets that are not the selection's data, which are never asked for.
constexpr std::string_view kNotData[] = {
    // Its list and time, and questions about several targets at once.
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
    // Requests with side effects on the owner.
    "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
    // Facts about the owner and where the selection lies in it: not ours to
    // serve (xterm lists several and refuses USER).
    "LENGTH", "LIST_LENGTH", "CHARACTER_POSITION", "LINE_NUMBER", "COLUMN_NUMBER", "SPAN", "CLIENT_WINDOW",
    "HOST_NAME", "HOSTNAME", "IP_ADDRESS", "DECNET_ADDRESS", "USER", "CLASS", "NAME", "OWNER_OS", "PROCESS", "TASK",
    "PROCEDURE", "MODULE",
    // The owner's resources on the server.
    "PIXMAP", "BITMAP", "DRAWABLE", "COLORMAP", "FOREGROUND", "BACKGROUND",
};

bool is_data(const std::string& target) {
  return std::find(std::begin(kNotData), std::end(kNotData), target) == std::end(kNotData);
}

}  // namespace

PrimaryKeeper::PrimaryKeeper(const SelectionContext& ctx, SelectionReader& reader, SelectionOwner& primary,
                             const SelectionOwner& clipboard, std::function<Time()> server_time)
    : ctx_(ctx), reader_(reader), primary_(primary), clipboard_(clipboard), server_time_(std::move(server_time)) {
  primary_.on_sent([this](Window requestor) { on_sent(requestor); });
}

bool PrimaryKeeper::primary_is_ours() const {
  return primary_.owned() && XGetSelectionOwner(ctx_.display, ctx_.primary) == ctx_.window;
}

void PrimaryKeeper::lend(Window pasted_into, Done done) {
  if (clipboard_.offer() == nullptr) {
    done(error("the clipboard is not ours"));
    return;
  }
  // Without the window (none given, or gone) or the X-Resource extension,
  // the paste cannot be told from other readers: the first whole transfer
  // to anyone ends the lend.
  paste_client_ = pasted_into == None ? std::nullopt : client_of(ctx_.display, pasted_into);
  if (saving_) {
    saving_->waiting.push_back(std::move(done));
    return;
  }
  if (lent_ && primary_is_ours()) {
    // Still lent to the paste before: what it will give back stays the same.
    std::optional<Offer> before = std::move(lent_->before);
    lent_.reset();
    take(std::move(before), {std::move(done)});
    return;
  }
  lent_.reset();
  if (primary_is_ours()) {
    // What an earlier paste gave back: its former owner is long gone.
    take(*primary_.offer(), {std::move(done)});
    return;
  }
  start_saving(std::move(done));
}

void PrimaryKeeper::start_saving(Done done) {
  saving_ = Saving{{std::move(done)}, SteadyClock::now() + ctx_.timeouts.primary_save, {}, {}};
  read_targets();
}

void PrimaryKeeper::read_targets() {
  saving_->left.clear();
  saving_->read.clear();
  saving_->kept = 0;
  reader_.enqueue(
      ctx_.targets,
      [this](Conversion r) {
        if (saving_) on_targets(std::move(r));
      },
      ReadLimit{kMaxTargets * 4, true});
}

void PrimaryKeeper::on_targets(Conversion r) {
  if (r.failure == ConvertFailure::owner_changed) {
    // Someone selected something meanwhile: that is what comes back.
    read_targets();
    return;
  }
  if (r.failure == ConvertFailure::no_owner) {
    saved(std::nullopt, {});
    return;
  }
  if (!r.ok()) {
    saved(std::nullopt, r.text);
    return;
  }
  if (r.cut) {
    saved(std::nullopt, "its owner offers more than " + std::to_string(kMaxTargets) + " targets");
    return;
  }
  std::vector<Atom> atoms;
  for (std::uint32_t a : items32(r.data)) atoms.push_back(a);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(saving_->end - SteadyClock::now());
  const std::vector<std::string> names = ctx_.atoms->names(atoms, std::max(left, std::chrono::milliseconds(0)));
  for (const std::string& name : names) {
    // An unnamed target might be the password hint.
    if (name.empty()) {
      saved(std::nullopt, "its owner lists targets that cannot be named");
      return;
    }
    if (name == kPasswordHintTarget) {
      saved(std::nullopt, "it holds a password manager's copy");
      return;
    }
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (is_data(*it) && std::find(saving_->left.begin(), saving_->left.end(), *it) == saving_->left.end()) {
      saving_->left.push_back(*it);
    }
  }
  read_next();
}

void PrimaryKeeper::read_next() {
  if (saving_->left.empty()) {
    Offer read = std::move(saving_->read);
    // Only a list and a time: nothing a paste could use.
    saved(read.empty() ? std::nullopt : std::optional<Offer>(std::move(read)), {});
    return;
  }
  std::string target = std::move(saving_->left.back());
  saving_->left.pop_back();
  const Atom atom = ctx_.atoms->intern(target);
  // One bound for the selection as a whole, as it is kept after the paste.
  const std::size_t room = kMaxTransferBytes - saving_->kept;
  reader_.enqueue(
      atom,
      [this, target = std::move(target)](Conversion r) {
        if (saving_) on_data(target, std::move(r));
      },
      ReadLimit{room});
}

void PrimaryKeeper::on_data(const std::string& target, Conversion r) {
  if (r.failure == ConvertFailure::owner_changed) {
    read_targets();
    return;
  }
  if (!r.ok()) {
    saved(std::nullopt, r.text);
    return;
  }
  // Lists of atoms or numbers describe the owner's selection rather than
  // carry it; what we serve is written in bytes.
  if (r.data.format == 8) {
    OfferedData data;
    data.type = ctx_.atoms->name(r.data.type);
    data.bytes = std::make_shared<const OfferBuffer>(r.data.bytes.begin(), r.data.bytes.end());
    saving_->kept += data.bytes->size();
    saving_->read.insert_or_assign(target, std::move(data));
  }
  read_next();
}

void PrimaryKeeper::saved(std::optional<Offer> before, const std::string& why_not) {
  std::vector<Done> waiting = std::move(saving_->waiting);
  saving_.reset();
  if (!why_not.empty() && ctx_.report) {
    ctx_.report("clipboard: PRIMARY will be empty after the paste: " + why_not);
  }
  take(std::move(before), std::move(waiting));
}

void PrimaryKeeper::take(std::optional<Offer> before, std::vector<Done> waiting) {
  Status s = error("the clipboard is not ours");
  if (const Offer* offer = clipboard_.offer()) {
    const Time time = server_time_();
    s = primary_.take(*offer, time);
    if (s) {
      lent_ = Lent{std::move(before), time, paste_client_, false, SteadyClock::now() + ctx_.timeouts.primary_lend};
      // Whoever we gave up on no longer holds it.
      reader_.on_owner_changed();
    }
  }
  for (Done& done : waiting) done(s);
}

void PrimaryKeeper::on_sent(Window requestor) {
  if (!lent_ || lent_->taken) return;
  // Windows of one client share its resource base. A requestor window gone
  // before it could be asked about leaves the lend to its time.
  if (lent_->client && client_of(ctx_.display, requestor) != lent_->client) return;
  lent_->taken = true;
}

void PrimaryKeeper::give_back() {
  Lent lent = std::move(*lent_);
  lent_.reset();
  // Someone selected something meanwhile: theirs stands.
  if (!primary_.owned()) return;
  // At the time of our take: the server ignores it when anyone took PRIMARY
  // after us, so checking and giving back are one step.
  if (lent.before) {
    (void)primary_.take(std::move(*lent.before), lent.time);
    return;
  }
  XSetSelectionOwner(ctx_.display, ctx_.primary, None, lent.time);
  primary_.on_owner_changed(None);
}

void PrimaryKeeper::on_tick(SteadyClock::time_point now) {
  if (saving_ && now >= saving_->end) {
    std::vector<Done> waiting = std::move(saving_->waiting);
    saving_.reset();
    // Its answers, should they come, find nothing waiting.
    reader_.abandon("PRIMARY is no longer read");
    if (ctx_.report) {
      ctx_.report("clipboard: PRIMARY will be empty after the paste: its owner did not give it within " +
                  std::to_string(ctx_.timeouts.primary_save.count()) + " ms");
    }
    take(std::nullopt, std::move(waiting));
  }
  if (lent_ && (lent_->taken || now >= lent_->until)) give_back();
}

std::optional<SteadyClock::time_point> PrimaryKeeper::deadline() const {
  if (saving_) return saving_->end;
  if (lent_) return lent_->until;
  return std::nullopt;
}

}  // namespace tessary::x11
