#pragma once
// What the shell's modules offer to pages, and what the application's pages get.

#include "shell/permissions.h"

namespace tessary::config {

shell::PermissionTables permission_tables();

}  // namespace tessary::config
