// The fake backend against the contract every backend must meet.

#include "contract/clipboard_contract.h"
#include "fake_other_app.h"

namespace tessary::platform {
namespace {

using contract::ClipboardContract;

Result<contract::ContractEnv> make_fake_env() {
  auto backend = std::make_unique<FakeBackend>();
  auto other = std::make_unique<FakeOtherApp>(backend->clipboard);
  return contract::ContractEnv{std::move(backend), std::move(other)};
}

INSTANTIATE_TEST_SUITE_P(Fake, ClipboardContract,
                         ::testing::Values(contract::ContractBackend{"fake", make_fake_env}),
                         contract::ContractBackend::name_of);

}  // namespace
}  // namespace tessary::platform
