// The whole guarded value is reachable only through a named lock: through a
// temporary one, a C++20 range-for would run its body unlocked.
#include "base/guarded.h"

#include <vector>

namespace tessary {
namespace {

using List = Guarded<std::vector<int>>;

template <typename G>
concept WholeThroughTemporaryLock = requires(G& g) { *g.lock(); };
template <typename G>
concept WholeThroughNamedLock = requires(typename G::Locked& named) { *named; };

static_assert(!WholeThroughTemporaryLock<List>);
static_assert(WholeThroughNamedLock<List>);

}  // namespace
}  // namespace tessary
