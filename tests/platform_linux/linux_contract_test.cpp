// The X11 backend against the contract every clipboard backend must meet,
// with xclip (and a Tk program) as the other applications.

#include "contract/clipboard_contract.h"
#include "platform/linux/linux_backend.h"
#include "x11_test_support.h"
#include "xclip_other_app.h"

namespace tessary::platform {
namespace {

using contract::ClipboardContract;

Result<contract::ContractEnv> make_x11_env() {
  if (!tessary::testing::has_display()) return error("needs an X display");
  auto backend = x11::LinuxBackend::create();
  if (!backend) return Error{backend.error()};
  auto other = std::make_unique<tessary::testing::XclipOtherApp>(*(*backend)->platform().clipboard);
  return contract::ContractEnv{std::move(*backend), std::move(other)};
}

INSTANTIATE_TEST_SUITE_P(X11, ClipboardContract,
                         ::testing::Values(contract::ContractBackend{"x11", make_x11_env}),
                         contract::ContractBackend::name_of);

}  // namespace
}  // namespace tessary::platform
