#pragma once

#include <cstddef>

namespace tessary::shell {

// A large message to a page (the whole history, sent on every copy) is
// built and dropped by whichever thread made it, and glibc
// keeps the freed pages in that thread's arena: with 10,000 clips about
// 15 MiB stayed resident for good. Once the messages have stopped for a few
// seconds, those pages go back to the system; a later message faults in
// what it needs again, once per burst of copies rather than once per copy.
//
// UI thread; `bytes` is the size of the message's text.
void note_message_to_page(std::size_t bytes);

}  // namespace tessary::shell
