#pragma once
// Link previews and text recognition decode whole images whose size only the
// image itself tells, on threads of their own and in bursts (one per copy).
// Each holds a permit of this gate while its pixels are in memory, so at
// most two such images are held at once and the others wait their turn.

#include <cstddef>

#include "base/counting_gate.h"

namespace tessary {

inline constexpr std::size_t kDecodesAtOnce = 2;

// The process's gate, shared by every caller.
CountingGate& decode_gate();

}  // namespace tessary
