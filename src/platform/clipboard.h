#pragma once
// The system clipboard, shaped like the Win32 calls so that the reading and
// writing rules above it stay portable.
//
// Opening is a system-wide lock: open() fails while anyone else holds it
// (another application, or another thread of ours) and never waits. The
// calls between a successful open() and close() belong to the opening thread.
// Writes between empty() and close() become visible to others as one change
// at close(); when close() returns, sequence_number() already counts it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace tessary::platform {

// What the latest change of the clipboard was.
struct ClipboardChange {
  enum class Kind {
    // Someone, we included, put new contents on it.
    new_contents,
    // The application that held the contents quit without handing them
    // over, and the clipboard is empty now. Only a system whose clipboard
    // lives in its owner (X11) reports this; Windows keeps the data itself.
    owner_gone,
    // The standby we set (empty_as_standby) went on the clipboard, because
    // the application that held it quit. Ours, like our own writes.
    kept,
  };
  std::uint64_t sequence = 0;
  Kind kind = Kind::new_contents;
  // For owner_gone: the sequence number of the contents that went with it;
  // for kept: the one the standby was set for.
  std::uint64_t lost_sequence = 0;

  bool operator==(const ClipboardChange&) const = default;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  virtual bool open() = 0;
  // Failure is reported but callers ignore it.
  virtual bool close() = 0;
  // Takes ownership and drops every format; needs the clipboard open. A
  // clipboard closed with no format set is given up: nobody owns it then.
  virtual bool empty() = 0;
  // As empty(), but what close() then publishes lands only while the
  // clipboard is still at `sequence`: a change by anyone after it wins, and
  // close() fails without touching the clipboard. The check and the
  // publication are one step, so no newer owner can slip in between.
  virtual bool empty_if_unchanged(std::uint64_t sequence) = 0;
  // As empty_if_unchanged(), but what close() then publishes is held back
  // as a standby: it goes on the clipboard only when the application that
  // holds it at `sequence` quits (its contents going with it, or cleared by
  // it as it quits after handing them over), and only while nobody copied
  // since; latest_change() then says `kept`. close() says whether the
  // standby is set. One at a time: a newer standby replaces it. Windows
  // keeps what an application that quits copied, so it has none.
  virtual bool empty_as_standby(std::uint64_t sequence) = 0;
  // Drops the standby, if one is set.
  virtual void cancel_standby() = 0;

  // Changes with every change of the clipboard contents, ours included.
  // Cheap; needs no open().
  virtual std::uint64_t sequence_number() = 0;
  // The latest change, read at once with its sequence number. Cheap; needs
  // no open().
  virtual ClipboardChange latest_change() = 0;

  // The same name gives the same id for the life of the session; 0 on failure.
  virtual FormatId register_format(std::string_view name) = 0;

  virtual bool is_format_available(FormatId format) = 0;

  // The bytes of one format, copied out. Absent when the format is not there
  // or its memory cannot be had. Needs the clipboard open.
  virtual std::optional<std::vector<std::uint8_t>> get_data(FormatId format) = 0;

  // Puts one format on the opened and emptied clipboard.
  virtual bool set_data(FormatId format, std::span<const std::uint8_t> bytes) = 0;

  // Puts one format on the opened and emptied clipboard whose bytes are made
  // only when a program asks for them (delayed rendering): large data that
  // may never be pasted is not held. `render` may run on any thread, any
  // number of times, for as long as the write stands; absent means the
  // format cannot be given after all.
  using Renderer = std::function<std::optional<std::vector<std::uint8_t>>()>;
  virtual bool set_data_deferred(FormatId format, Renderer render) = 0;

  // A program that quits asks a clipboard manager to keep what it holds on
  // the clipboard (X11's CLIPBOARD_MANAGER convention): the sequence number
  // of those contents while such a request waits for its answer. It waits
  // in the quitting program too, so answer_handover() should come soon; an
  // unanswered request is refused after a few seconds. Windows has none.
  virtual std::optional<std::uint64_t> handover_request() = 0;
  // Answers the request handover_request() gave `sequence` for; `kept`: the
  // contents are served on by us now, so the program may go. A verdict for a
  // request that no longer waits (refused at its deadline, or another came
  // since) is dropped.
  virtual void answer_handover(std::uint64_t sequence, bool kept) = 0;

  // Offers our last write on the primary selection too (X11's PRIMARY, the
  // one xterm pastes with Shift+Insert), for one paste into `pasted_into`:
  // what the selection held is kept first and given back once that window's
  // application took the paste, or after a short while; other applications
  // reading the selection meanwhile get the paste. With no window (0), or
  // one the system cannot tell the application of, the first application to
  // take the paste ends it. A selection that held nothing is left empty.
  // False when the clipboard no longer holds our write or the system has no
  // such selection. Needs no open(); may wait a moment for the selection's
  // owner.
  virtual bool offer_as_primary(WindowHandle pasted_into) = 0;
};

}  // namespace tessary::platform
