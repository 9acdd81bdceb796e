/*
 * Adapts the selection engine to a Windows-style clipboard. One thread at a time holds it, from
 * open() to close(). While it is held, reads go through snapshot_, which lists the owner's targets
 * once and keeps what it fetched. Writes go into pending_, which empty() creates and close()
 * publishes by owning, disowning or standing by. Sequence numbers the caller sees are the engine's
 * change counts plus one, so 0 never names a state, and each call that takes a sequence subtracts
 * one first.
 */
#include "platform/linux/x11_clipboard.h"

#include <algorithm>

namespace tessary::x11 {

X11Clipboard::X11Clipboard(std::shared_ptr<SelectionEngine> engine) : engine_(std::move(engine)) {}

bool X11Clipboard::held_by_caller() {
  std::lock_guard lock(mu_);
  // True only for the thread that opened it; other threads get false, and so does any thread when
  // nobody holds it.
  return holder_ && *holder_ == std::this_thread::get_id();
}

bool X11Clipboard::open() {
  {
    std::lock_guard lock(mu_);
    // A second open fails until close(), even when it comes from the holder's own thread.
    if (holder_) return false;
    holder_ = std::this_thread::get_id();
  }
  // State left by an earlier holder is cleared; only the holder touches it, so it is set outside
  // the lock.
  snapshot_ = {};
  pending_.reset();
  unless_changed_.reset();
  standby_ = false;
  return true;
}

bool X11Clipboard::close() {
  if (!held_by_caller()) return false;
  bool ok = true;
  // A standby needs a sequence to check against and at least one format; otherwise close() reports
  // failure and publishes nothing.
  if (pending_ && standby_) {
    ok = unless_changed_ && !pending_->empty() && engine_->stand_by(std::move(*pending_), *unless_changed_);
  } else if (pending_) {
    // Nothing set: the clipboard is given up rather than owned empty.
    ok = pending_->empty() ? static_cast<bool>(engine_->disown(unless_changed_))
                           : static_cast<bool>(engine_->own(std::move(*pending_), unless_changed_));
  }
  pending_.reset();
  unless_changed_.reset();
  standby_ = false;
  snapshot_ = {};
  std::lock_guard lock(mu_);
  holder_.reset();
  return ok;
}

bool X11Clipboard::empty() {
  if (!held_by_caller()) return false;
  // An empty offer marks the clipboard as emptied: set_data requires it, and reads are refused
  // until close().
  pending_ = Offer{};
  unless_changed_.reset();
  standby_ = false;
  snapshot_ = {};
  return true;
}

bool X11Clipboard::empty_if_unchanged(std::uint64_t sequence) {
  if (sequence == 0 || !empty()) return false;
  // For example, sequence 5 becomes engine count 4.
  unless_changed_ = sequence - 1;  // sequence_number() counts from 1
  return true;
}

bool X11Clipboard::empty_as_standby(std::uint64_t sequence) {
  if (!empty_if_unchanged(sequence)) return false;
  standby_ = true;
  return true;
}

void X11Clipboard::cancel_standby() { engine_->cancel_standby(); }

std::optional<std::uint64_t> X11Clipboard::handover_request() {
  auto count = engine_->handover_request();
  if (!count) return std::nullopt;
  return *count + 1;
}

void X11Clipboard::answer_handover(std::uint64_t sequence, bool kept) {
  // A sequence of 0 names no state and is ignored.
  if (sequence != 0) engine_->answer_handover(sequence - 1, kept);
}

bool X11Clipboard::offer_as_primary(platform::WindowHandle pasted_into) {
  return static_cast<bool>(engine_->own_primary(pasted_into));
}

std::uint64_t X11Clipboard::sequence_number() {
  // Starts at 1, so that 0 never names a state of the clipboard.
  return engine_->change_count() + 1;
}

platform::ClipboardChange X11Clipboard::latest_change() {
  const SelectionChange change = engine_->last_change();
  // Each count is shifted by one into sequence numbers; a kept change also reports the sequence it
  // kept, shifted the same way.
  if (change.kept) return {change.count + 1, platform::ClipboardChange::Kind::kept, change.kept_for + 1};
  if (!change.owner_gone) return {change.count + 1, platform::ClipboardChange::Kind::new_contents, 0};
  // The contents that went were those of the change before, numbered as
  // sequence_number() numbers them.
  return {change.count + 1, platform::ClipboardChange::Kind::owner_gone, change.count};
}

platform::FormatId X11Clipboard::register_format(std::string_view name) {
  // The empty name gets 0 and is never registered; a name already registered returns the id it got
  // first.
  if (name.empty()) return 0;
  std::lock_guard lock(mu_);
  auto [it, inserted] = registered_.try_emplace(std::string(name), next_id_);
  if (inserted) {
    names_.emplace(next_id_, it->first);
    ++next_id_;
  }
  return it->second;
}

std::optional<FormatSpec> X11Clipboard::spec_of(platform::FormatId format) {
  // The three built-in formats map to fixed kinds with no name; any other id needs a registered
  // name, and an unknown one gives none.
  switch (format) {
    case platform::kFormatUnicodeText:
      return FormatSpec{FormatKind::unicode_text, {}};
    case platform::kFormatFileDrop:
      return FormatSpec{FormatKind::file_drop, {}};
    case platform::kFormatDibV5:
      return FormatSpec{FormatKind::dib, {}};
    default:
      break;
  }
  std::lock_guard lock(mu_);
  auto it = names_.find(format);
  if (it == names_.end()) return std::nullopt;
  return FormatSpec{kind_of_name(it->second), it->second};
}

bool X11Clipboard::offers(Snapshot& snapshot, const std::string& target) {
  if (!snapshot.listed) {
    // An owner that hangs or goes leaves an empty list: nothing to read.
    snapshot.change = engine_->change_count();
    if (auto targets = engine_->targets(snapshot.change)) snapshot.targets = std::move(*targets);
    snapshot.listed = true;
  }
  return std::find(snapshot.targets.begin(), snapshot.targets.end(), target) != snapshot.targets.end();
}

const std::optional<Bytes>& X11Clipboard::fetch(Snapshot& snapshot, const std::string& target) {
  auto it = snapshot.data.find(target);
  // A failed conversion is cached too, so each target is asked for at most once per snapshot.
  if (it != snapshot.data.end()) return it->second;
  std::optional<Bytes> bytes;
  if (auto r = engine_->convert(target, snapshot.change)) bytes = std::move(*r);
  return snapshot.data.emplace(target, std::move(bytes)).first->second;
}

std::optional<Bytes> X11Clipboard::take(Snapshot& snapshot, const std::string& target) {
  // Unlike fetch, a cached entry is moved out here, so the data is not held twice.
  auto node = snapshot.data.extract(target);
  if (!node.empty()) return std::move(node.mapped());
  auto r = engine_->convert(target, snapshot.change);
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::optional<Bytes> X11Clipboard::read(const FormatSpec& spec, Snapshot& snapshot) {
  if (spec.kind == FormatKind::exclude_monitor) {
    if (!available_in(spec, snapshot)) return std::nullopt;
    return fetch(snapshot, kPasswordHintTarget);
  }
  // Targets are tried in read_targets order; one that is not listed or not delivered gives way to
  // the next.
  for (const std::string& target : read_targets(spec)) {
    if (!offers(snapshot, target)) continue;
    // Large data is handed on, not copied; asking again fetches it again.
    auto raw = take(snapshot, target);
    if (!raw) continue;
    auto data = to_windows(spec, target, std::move(*raw), kMaxTransferBytes);
    if (!data) {
      // The other targets of the format are the same data in another form.
      engine_->report_dropped(target, data.error());
      return std::nullopt;
    }
    // A conversion that yields no data moves on to the next target.
    if (*data) return std::move(**data);
  }
  return std::nullopt;
}

bool X11Clipboard::available_in(const FormatSpec& spec, Snapshot& snapshot) {
  // Listing the hint is enough: a password manager's copy whose hint is
  // refused, lost or mistyped is still its copy.
  if (spec.kind == FormatKind::exclude_monitor) return offers(snapshot, kPasswordHintTarget);
  for (const std::string& target : read_targets(spec)) {
    if (offers(snapshot, target)) return true;
  }
  return false;
}

bool X11Clipboard::is_format_available(platform::FormatId format) {
  auto spec = spec_of(format);
  if (!spec) return false;
  if (held_by_caller()) {
    if (pending_) return false;  // emptied: only what close() publishes will be there
    return available_in(*spec, snapshot_);
  }
  // Asked without opening, as Windows allows: a snapshot of its own.
  Snapshot fresh;
  return available_in(*spec, fresh);
}

std::optional<std::vector<std::uint8_t>> X11Clipboard::get_data(platform::FormatId format) {
  // Reads need the clipboard opened by this thread and not emptied since.
  if (!held_by_caller() || pending_) return std::nullopt;
  auto spec = spec_of(format);
  if (!spec) return std::nullopt;
  return read(*spec, snapshot_);
}

bool X11Clipboard::set_data(platform::FormatId format, std::span<const std::uint8_t> bytes) {
  // Writes need empty() first; each target of the format replaces any earlier data for that
  // target.
  if (!held_by_caller() || !pending_) return false;
  auto spec = spec_of(format);
  if (!spec) return false;
  std::vector<TargetData> targets = to_targets(*spec, bytes);
  if (targets.empty()) return false;
  for (TargetData& t : targets) {
    (*pending_)[t.target] = OfferedData{std::move(t.type), std::move(t.bytes), {}};
  }
  return true;
}

bool X11Clipboard::set_data_deferred(platform::FormatId format, Renderer render) {
  if (!held_by_caller() || !pending_ || !render) return false;
  auto spec = spec_of(format);
  if (!spec) return false;
  auto target = single_target(*spec);
  // Deferred data must map to exactly one target, because the renderer's output fills only that
  // one.
  if (!target) return false;
  (*pending_)[*target] = OfferedData{"", nullptr, [spec = *spec, render = std::move(render)]() -> SharedBytes {
    auto bytes = render();
    if (!bytes) return nullptr;
    std::vector<TargetData> targets = to_targets(spec, *bytes);
    bytes.reset();  // a large image is not held twice longer than needed
    // A render that fails, or that converts to anything other than one target, yields no data.
    return targets.size() == 1 ? std::move(targets.front().bytes) : nullptr;
  }};
  return true;
}

}  // namespace tessary::x11
