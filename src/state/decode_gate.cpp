/*
 * Provides one process-wide CountingGate, built on first use, holding kDecodesAtOnce permits.
 */
#include "state/decode_gate.h"

namespace tessary {

CountingGate& decode_gate() {
  static CountingGate gate(kDecodesAtOnce);
  return gate;
}

}  // namespace tessary
