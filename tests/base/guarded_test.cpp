// The guarded value is reachable only through a named lock: through a
// temporary one, a C++20 range-for would run its body unlocked, whether over
// the whole value or over one of its fields.
#include "base/guarded.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace tessary {
namespace {

struct Lists {
  std::vector<int> items;
};
using Guard = Guarded<Lists>;

template <typename G>
concept WholeThroughTemporaryLock = requires(G& g) { *g.lock(); };
template <typename G>
concept FieldThroughTemporaryLock = requires(G& g) { g.lock()->items; };
template <typename G>
concept WholeThroughNamedLock = requires(typename G::Locked& named) { *named; };
template <typename G>
concept FieldThroughNamedLock = requires(typename G::Locked& named) { named->items; };

static_assert(!WholeThroughTemporaryLock<Guard>);
static_assert(!FieldThroughTemporaryLock<Guard>);
static_assert(WholeThroughNamedLock<Guard>);
static_assert(FieldThroughNamedLock<Guard>);

// One step through with() gives a copy, never a reference into the value.
using StepResult =
    decltype(std::declval<Guard&>().with([](Lists& l) -> std::vector<int>& { return l.items; }));
static_assert(std::is_same_v<StepResult, std::vector<int>>);

}  // namespace
}  // namespace tessary
