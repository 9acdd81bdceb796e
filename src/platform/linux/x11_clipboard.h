#pragma once
// The Clipboard interface over the X11 CLIPBOARD selection.
//
// Opening is an in-process lock plus a snapshot: the owner's TARGETS are
// fetched on the first question after open (so that an opening only to
// write never waits for the owner), each format's data when asked for. Formats set
// between empty() and close() are gathered and published as one ownership
// at close(). Other X11 programs have no such lock, so open() only fails
// while another thread of ours holds it.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/format_map.h"
#include "platform/linux/selection_engine.h"

namespace tessary::x11 {

class X11Clipboard final : public platform::Clipboard {
 public:
  explicit X11Clipboard(std::shared_ptr<SelectionEngine> engine);

  bool open() override;
  bool close() override;
  bool empty() override;
  bool empty_if_unchanged(std::uint64_t sequence) override;
  bool empty_as_standby(std::uint64_t sequence) override;
  void cancel_standby() override;
  std::uint64_t sequence_number() override;
  platform::ClipboardChange latest_change() override;
  platform::FormatId register_format(std::string_view name) override;
  bool is_format_available(platform::FormatId format) override;
  std::optional<std::vector<std::uint8_t>> get_data(platform::FormatId format) override;
  bool set_data(platform::FormatId format, std::span<const std::uint8_t> bytes) override;
  bool set_data_deferred(platform::FormatId format, Renderer render) override;
  std::optional<std::uint64_t> handover_request() override;
  void answer_handover(std::uint64_t sequence, bool kept) override;
  bool offer_as_primary(platform::WindowHandle pasted_into) override;

 private:
  struct Snapshot {
    bool listed = false;  // targets fetched
    // The owner change whose owner gave the list: only its owner is read.
    std::uint64_t change = 0;
    std::vector<std::string> targets;
    std::map<std::string, std::optional<Bytes>> data;  // by target, as fetched
  };

  bool held_by_caller();
  std::optional<FormatSpec> spec_of(platform::FormatId format);
  // The first offered target of the format, read through the snapshot.
  std::optional<Bytes> read(const FormatSpec& spec, Snapshot& snapshot);
  const std::optional<Bytes>& fetch(Snapshot& snapshot, const std::string& target);
  // The data of `target`, moved out of the snapshot when it was fetched before.
  std::optional<Bytes> take(Snapshot& snapshot, const std::string& target);
  bool offers(Snapshot& snapshot, const std::string& target);
  bool available_in(const FormatSpec& spec, Snapshot& snapshot);

  std::shared_ptr<SelectionEngine> engine_;

  std::mutex mu_;  // guards holder_ and the registry
  std::optional<std::thread::id> holder_;
  std::map<std::string, platform::FormatId> registered_;
  std::map<platform::FormatId, std::string> names_;
  platform::FormatId next_id_ = 0xC000;

  // Touched only by the holder, between open() and close().
  Snapshot snapshot_;
  std::optional<Offer> pending_;  // set by empty()
  // The change count close() publishes pending_ under, when conditional.
  std::optional<std::uint64_t> unless_changed_;
  // close() sets pending_ as the standby for unless_changed_.
  bool standby_ = false;
};

}  // namespace tessary::x11
