#pragma once
// An in-memory clipboard driven by tests: copies by other applications, and
// faults on demand. Thread-safe; open() is held by one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/clipboard.h"

namespace tessary::platform {

class FakeClipboard final : public Clipboard {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // A format by standard id or by registered name.
  using FormatKey = std::variant<FormatId, std::string>;
  struct Entry {
    FormatKey format;
    Bytes data;
  };

  bool open() override;
  bool close() override;
  bool empty() override;
  bool empty_if_unchanged(std::uint64_t sequence) override;
  bool empty_as_standby(std::uint64_t sequence) override;
  void cancel_standby() override;
  std::uint64_t sequence_number() override;
  ClipboardChange latest_change() override;
  FormatId register_format(std::string_view name) override;
  bool is_format_available(FormatId format) override;
  std::optional<Bytes> get_data(FormatId format) override;
  bool set_data(FormatId format, std::span<const std::uint8_t> bytes) override;
  bool set_data_deferred(FormatId format, Renderer render) override;
  std::optional<std::uint64_t> handover_request() override;
  void answer_handover(std::uint64_t sequence, bool kept) override;
  bool offer_as_primary(WindowHandle pasted_into) override;

  // Another application replaces the contents (one change).
  void copy_from_other_app(const std::vector<Entry>& entries);
  // The application that made the last copy quits, and the contents go with
  // it, as on X11 (one change).
  void owner_quits();
  // The owner of the contents now on the clipboard asks to have them kept
  // as it quits; owner_quits() or owner_clears_and_quits() follows.
  void owner_asks_handover();
  // The owner clears the clipboard, as GTK applications that handed it over
  // do as they quit (one change). An owner_quits() after it is the going of
  // an application that owns nothing any more: only the standby, if the
  // clear followed a hand-over, lands.
  void owner_clears();
  // Both at once (two changes when the standby lands, else one).
  void owner_clears_and_quits();
  // Whether a standby waits, and for which sequence number.
  std::optional<std::uint64_t> standby_for();
  // The waiting request is refused at its deadline, unanswered.
  void handover_times_out();
  // The answers given so far, oldest first.
  std::vector<bool> handover_answers();
  // Formats set with a renderer whose bytes nobody asked for yet.
  std::set<FormatId> unrendered();

  // Another application's selection becomes the primary selection; no
  // entries: nothing is selected.
  void select_in_other_app(const std::vector<Entry>& entries);
  // Another application pastes the primary selection (a middle click, or
  // xterm's Shift+Insert) into its window `into` (0: one not named): what
  // it got. Once the window we lent a paste to took it (any window, when
  // the lend named none), the selection from before is back. (The giving
  // back after a while, and the selections X11 cannot keep, are not
  // modelled.)
  std::optional<Bytes> paste_primary(const FormatKey& format, WindowHandle into = 0);
  // The current contents, read without opening. A deferred format is
  // rendered for it.
  std::optional<Bytes> contents(const FormatKey& format);
  std::set<FormatId> formats();
  FormatId id_of(const FormatKey& format);

  // Faults.
  void fail_next_opens(int count);            // the clipboard is held elsewhere
  void set_open_blocked(bool blocked);        // held elsewhere until unblocked
  void fail_empty(bool fail);
  void fail_set(const FormatKey& format);     // set_data of that format fails
  void fail_get(const FormatKey& format);     // its memory cannot be had

  // Runs after each close() of ours, outside the fake's lock: another
  // application copying the moment we let go.
  void on_close(std::function<void()> hook);

  // Observations.
  int open_attempts();
  int empty_calls();
  bool is_open();
  // Changes published so far, by us or others.
  std::uint64_t changes();
  // What the primary selection holds, read without taking anything.
  std::optional<Bytes> primary_contents(const FormatKey& format);

 private:
  FormatId id_locked(const FormatKey& format);
  bool held_by_caller_locked() const;
  std::optional<Bytes> rendered_locked(FormatId format);
  // The standby set for `sequence`, if any, goes on the clipboard.
  void land_standby_locked(std::uint64_t sequence);

  std::mutex mu_;
  std::map<std::string, FormatId> registered_;
  FormatId next_registered_ = 0xC000;
  std::map<FormatId, Bytes> data_;
  std::map<FormatId, Renderer> deferred_;
  // What a write that does not land leaves in place.
  std::map<FormatId, Bytes> before_write_;
  std::map<FormatId, Renderer> deferred_before_write_;
  std::optional<std::uint64_t> unless_changed_;  // set by empty_if_unchanged()
  bool standby_write_ = false;                   // set by empty_as_standby()
  struct Standby {
    std::uint64_t sequence;
    std::map<FormatId, Bytes> data;
    std::map<FormatId, Renderer> deferred;
  };
  std::optional<Standby> standby_;
  std::optional<std::uint64_t> handed_over_at_;
  // The change an owner's clear made, and whether a hand-over came first.
  std::optional<std::uint64_t> cleared_at_;
  bool cleared_after_handover_ = false;
  // The change at which a standby landed, and the one it was set for.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> kept_;
  std::optional<std::uint64_t> handover_;
  std::vector<bool> handover_answers_;
  bool ours_ = false;  // data_ is our last write
  std::map<FormatId, Bytes> primary_;
  // Given back after a paste; set while the paste is lent.
  std::optional<std::map<FormatId, Bytes>> primary_before_;
  WindowHandle primary_lent_to_ = 0;
  std::uint64_t sequence_ = 1;
  std::optional<std::uint64_t> gone_at_;  // the change at which an owner quit
  std::optional<std::thread::id> owner_;
  bool changed_while_open_ = false;
  int fail_opens_ = 0;
  bool open_blocked_ = false;
  bool fail_empty_ = false;
  std::set<FormatId> fail_set_;
  std::set<FormatId> fail_get_;
  int open_attempts_ = 0;
  int empty_calls_ = 0;
  std::function<void()> on_close_;
};

}  // namespace tessary::platform
