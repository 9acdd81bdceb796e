/*
 * Models the clipboard, the primary selection and the other applications in memory, with every
 * public method holding mu_ for its whole body. A write runs open(), empty() or one of its guarded
 * forms, set_data()/set_data_deferred(), then close(). empty() stashes the prior contents in
 * before_write_, and close() then takes one of three paths: it publishes the write as one sequence
 * step, restores the stash when the empty_if_unchanged() guard no longer matches, or moves the
 * write into standby_. Test calls such as owner_quits() and owner_clears() step sequence_
 * themselves and record gone_at_, cleared_at_ and kept_, which latest_change() reads back.
 */
#include "platform/fake/fake_clipboard.h"

#include <utility>

namespace tessary::platform {

bool FakeClipboard::open() {
  std::lock_guard lock(mu_);
  ++open_attempts_;
  // A second open is refused even from the thread that already holds the clipboard. fail_opens_ is
  // used up only by attempts that get past this check, while open_attempts_ counts every call.
  if (open_blocked_ || owner_) return false;
  if (fail_opens_ > 0) {
    --fail_opens_;
    return false;
  }
  owner_ = std::this_thread::get_id();
  changed_while_open_ = false;
  return true;
}

bool FakeClipboard::close() {
  // The hook is copied under the lock but run after the lock is released, so it may call this fake
  // (copy_from_other_app, say) without deadlocking on mu_.
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    if (!held_by_caller_locked()) return false;
    owner_.reset();
    // Example: with empty_if_unchanged(4) and another copy since then at 5, refused is true and
    // the write is thrown away.
    const bool refused = unless_changed_ && *unless_changed_ != sequence_;
    const bool standby = std::exchange(standby_write_, false);
    unless_changed_.reset();
    // A standby write changes neither sequence_ nor the hook. It records the sequence it guards,
    // which equals unless_changed_ here because the guard passed.
    if (standby && !refused) {
      // Set aside; the clipboard keeps what it held.
      standby_ = Standby{sequence_, std::move(data_), std::move(deferred_)};
      data_ = std::move(before_write_);
      deferred_ = std::move(deferred_before_write_);
      before_write_.clear();
      deferred_before_write_.clear();
      changed_while_open_ = false;
      return true;
    }
    if (refused) {
      // A newer copy stands: nothing of this write lands.
      data_ = std::move(before_write_);
      deferred_ = std::move(deferred_before_write_);
      changed_while_open_ = false;
      return false;
    }
    before_write_.clear();
    deferred_before_write_.clear();
    // Only a write that went through empty() is a change; an open/close pair with nothing written
    // leaves sequence_ alone. A write of ours that lands also drops any waiting standby.
    if (changed_while_open_) {
      ++sequence_;
      ours_ = true;
      standby_.reset();
    }
    changed_while_open_ = false;
    hook = on_close_;
  }
  if (hook) hook();
  return true;
}

bool FakeClipboard::empty() {
  std::lock_guard lock(mu_);
  ++empty_calls_;
  if (!held_by_caller_locked() || fail_empty_) return false;
  // The prior contents are kept so close() can restore them when a guarded or standby write does
  // not land. Both flags are reset, so a plain empty() after a guarded one publishes without any
  // condition.
  before_write_ = std::move(data_);
  deferred_before_write_ = std::move(deferred_);
  data_.clear();
  deferred_.clear();
  unless_changed_.reset();
  standby_write_ = false;
  changed_while_open_ = true;
  return true;
}

bool FakeClipboard::empty_if_unchanged(std::uint64_t sequence) {
  if (!empty()) return false;
  std::lock_guard lock(mu_);
  unless_changed_ = sequence;
  return true;
}

bool FakeClipboard::empty_as_standby(std::uint64_t sequence) {
  if (!empty_if_unchanged(sequence)) return false;
  std::lock_guard lock(mu_);
  standby_write_ = true;
  return true;
}

void FakeClipboard::cancel_standby() {
  std::lock_guard lock(mu_);
  standby_.reset();
}

std::optional<std::uint64_t> FakeClipboard::standby_for() {
  std::lock_guard lock(mu_);
  if (!standby_) return std::nullopt;
  return standby_->sequence;
}

// Only the standby set for exactly `sequence` lands. Landing is one change of ours, and kept_
// pairs the new sequence with the one the standby guarded, so latest_change() reports kept.
void FakeClipboard::land_standby_locked(std::uint64_t sequence) {
  if (!standby_ || standby_->sequence != sequence) return;
  data_ = std::move(standby_->data);
  deferred_ = std::move(standby_->deferred);
  standby_.reset();
  ++sequence_;
  ours_ = true;
  kept_ = {sequence_, sequence};
}

void FakeClipboard::owner_clears() {
  std::lock_guard lock(mu_);
  // Example: after a hand-over asked at 5, this clear moves sequence_ to 6, sets cleared_at_ = 6
  // and cleared_after_handover_ = true, so a following owner_quits() lands a standby set for 5.
  const std::uint64_t held = sequence_;
  data_.clear();
  deferred_.clear();
  ++sequence_;
  ours_ = false;
  cleared_at_ = sequence_;
  cleared_after_handover_ = handed_over_at_ == held;
  handed_over_at_.reset();
}

void FakeClipboard::owner_clears_and_quits() {
  owner_clears();
  owner_quits();
}

bool FakeClipboard::set_data_deferred(FormatId format, Renderer render) {
  std::lock_guard lock(mu_);
  // A format sits in one map at a time: setting it deferred removes its bytes, just as set_data()
  // removes its renderer.
  if (!held_by_caller_locked() || format == 0 || !render || fail_set_.count(format)) return false;
  data_.erase(format);
  deferred_[format] = std::move(render);
  changed_while_open_ = true;
  return true;
}

std::optional<std::uint64_t> FakeClipboard::handover_request() {
  std::lock_guard lock(mu_);
  return handover_;
}

void FakeClipboard::answer_handover(std::uint64_t sequence, bool kept) {
  std::lock_guard lock(mu_);
  // A verdict for a request that is no longer the waiting one is dropped without being recorded.
  if (handover_ != sequence) return;
  handover_.reset();
  handover_answers_.push_back(kept);
}

void FakeClipboard::owner_asks_handover() {
  std::lock_guard lock(mu_);
  handover_ = sequence_;
  handed_over_at_ = sequence_;
}

void FakeClipboard::handover_times_out() {
  std::lock_guard lock(mu_);
  if (!handover_) return;
  handover_.reset();
  handover_answers_.push_back(false);
}

std::vector<bool> FakeClipboard::handover_answers() {
  std::lock_guard lock(mu_);
  return handover_answers_;
}

std::set<FormatId> FakeClipboard::unrendered() {
  std::lock_guard lock(mu_);
  std::set<FormatId> out;
  for (const auto& [id, render] : deferred_) out.insert(id);
  return out;
}

// Plain bytes win over a renderer. The renderer is called on every read with mu_ held, so it must
// not call back into this fake.
std::optional<FakeClipboard::Bytes> FakeClipboard::rendered_locked(FormatId format) {
  auto it = data_.find(format);
  if (it != data_.end()) return it->second;
  auto d = deferred_.find(format);
  if (d == deferred_.end()) return std::nullopt;
  return d->second();
}

std::uint64_t FakeClipboard::sequence_number() {
  std::lock_guard lock(mu_);
  return sequence_;
}

ClipboardChange FakeClipboard::latest_change() {
  std::lock_guard lock(mu_);
  // A landed standby takes precedence. A gone_at_ still equal to sequence_ means the owner's quit
  // is the latest change, and the contents lost with it were the previous sequence.
  if (kept_ && kept_->first == sequence_) return {sequence_, ClipboardChange::Kind::kept, kept_->second};
  if (gone_at_ != sequence_) return {sequence_, ClipboardChange::Kind::new_contents, 0};
  return {sequence_, ClipboardChange::Kind::owner_gone, sequence_ - 1};
}

FormatId FakeClipboard::register_format(std::string_view name) {
  std::lock_guard lock(mu_);
  if (name.empty()) return 0;
  return id_locked(std::string(name));
}

bool FakeClipboard::is_format_available(FormatId format) {
  std::lock_guard lock(mu_);
  return data_.count(format) != 0 || deferred_.count(format) != 0;
}

std::optional<FakeClipboard::Bytes> FakeClipboard::get_data(FormatId format) {
  std::lock_guard lock(mu_);
  if (!held_by_caller_locked() || fail_get_.count(format)) return std::nullopt;
  return rendered_locked(format);
}

bool FakeClipboard::set_data(FormatId format, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mu_);
  if (!held_by_caller_locked() || format == 0 || fail_set_.count(format)) return false;
  data_[format] = Bytes(bytes.begin(), bytes.end());
  deferred_.erase(format);
  changed_while_open_ = true;
  return true;
}

void FakeClipboard::copy_from_other_app(const std::vector<Entry>& entries) {
  std::lock_guard lock(mu_);
  data_.clear();
  deferred_.clear();
  for (const auto& e : entries) data_[id_locked(e.format)] = e.data;
  ++sequence_;
  ours_ = false;
  // After a copy by someone else, a waiting standby can no longer land.
  standby_.reset();
}

void FakeClipboard::owner_quits() {
  std::lock_guard lock(mu_);
  if (cleared_at_ == sequence_) {
    // It owns nothing since its clear: only a standby can change anything.
    cleared_at_.reset();
    // The standby is looked up under the sequence before the clear, which holds the contents the
    // hand-over was asked for.
    if (cleared_after_handover_) land_standby_locked(sequence_ - 1);
    return;
  }
  const std::uint64_t held = sequence_;
  data_.clear();
  deferred_.clear();
  // Example: a quit at 5 moves sequence_ to 6 with gone_at_ = 6. A standby set for 5 then lands at
  // 7, and latest_change() reports kept, not owner_gone.
  ++sequence_;
  gone_at_ = sequence_;
  ours_ = false;
  land_standby_locked(held);
}

bool FakeClipboard::offer_as_primary(WindowHandle pasted_into) {
  std::lock_guard lock(mu_);
  // Only our own write can be lent. Any copy, clear or quit by another application resets ours_.
  if (!ours_) return false;
  // A paste after one not yet taken still gives back the selection from
  // before both.
  if (!primary_before_) primary_before_ = primary_;
  primary_ = data_;
  primary_lent_to_ = pasted_into;
  return true;
}

void FakeClipboard::select_in_other_app(const std::vector<Entry>& entries) {
  std::lock_guard lock(mu_);
  primary_.clear();
  for (const auto& e : entries) primary_[id_locked(e.format)] = e.data;
  primary_before_.reset();
}

std::optional<FakeClipboard::Bytes> FakeClipboard::paste_primary(const FormatKey& format, WindowHandle into) {
  std::lock_guard lock(mu_);
  auto it = primary_.find(id_locked(format));
  if (it == primary_.end()) return std::nullopt;
  Bytes got = it->second;
  // Example: a lend to window 7 survives a paste into window 9 but is given back by a paste into
  // window 7. A lend to window 0 is given back by the first paste. In every case the paster gets
  // the lent bytes.
  if (primary_before_ && (primary_lent_to_ == 0 || into == primary_lent_to_)) {
    primary_ = std::move(*primary_before_);
    primary_before_.reset();
  }
  return got;
}

std::optional<FakeClipboard::Bytes> FakeClipboard::primary_contents(const FormatKey& format) {
  std::lock_guard lock(mu_);
  auto it = primary_.find(id_locked(format));
  if (it == primary_.end()) return std::nullopt;
  return it->second;
}

std::optional<FakeClipboard::Bytes> FakeClipboard::contents(const FormatKey& format) {
  std::lock_guard lock(mu_);
  return rendered_locked(id_locked(format));
}

std::set<FormatId> FakeClipboard::formats() {
  std::lock_guard lock(mu_);
  std::set<FormatId> out;
  for (const auto& [id, bytes] : data_) out.insert(id);
  for (const auto& [id, render] : deferred_) out.insert(id);
  return out;
}

FormatId FakeClipboard::id_of(const FormatKey& format) {
  std::lock_guard lock(mu_);
  return id_locked(format);
}

void FakeClipboard::fail_next_opens(int count) {
  std::lock_guard lock(mu_);
  fail_opens_ = count;
}

void FakeClipboard::set_open_blocked(bool blocked) {
  std::lock_guard lock(mu_);
  open_blocked_ = blocked;
}

void FakeClipboard::fail_empty(bool fail) {
  std::lock_guard lock(mu_);
  fail_empty_ = fail;
}

void FakeClipboard::fail_set(const FormatKey& format) {
  std::lock_guard lock(mu_);
  fail_set_.insert(id_locked(format));
}

void FakeClipboard::fail_get(const FormatKey& format) {
  std::lock_guard lock(mu_);
  fail_get_.insert(id_locked(format));
}

void FakeClipboard::on_close(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  on_close_ = std::move(hook);
}

int FakeClipboard::open_attempts() {
  std::lock_guard lock(mu_);
  return open_attempts_;
}

int FakeClipboard::empty_calls() {
  std::lock_guard lock(mu_);
  return empty_calls_;
}

bool FakeClipboard::is_open() {
  std::lock_guard lock(mu_);
  return owner_.has_value();
}

std::uint64_t FakeClipboard::changes() {
  std::lock_guard lock(mu_);
  // sequence_ starts at 1, so this counts the steps made since then.
  return sequence_ - 1;
}

FormatId FakeClipboard::id_locked(const FormatKey& format) {
  if (const auto* id = std::get_if<FormatId>(&format)) return *id;
  const auto& name = std::get<std::string>(format);
  // Names get consecutive ids from next_registered_ in the order of their first use, and a
  // repeated name returns its existing id. Ids passed in directly are returned unchecked.
  auto [it, inserted] = registered_.try_emplace(name, next_registered_);
  if (inserted) ++next_registered_;
  return it->second;
}

bool FakeClipboard::held_by_caller_locked() const {
  return owner_ && *owner_ == std::this_thread::get_id();
}

}  // namespace tessary::platform
