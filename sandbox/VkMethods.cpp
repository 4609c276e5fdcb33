#include "sandbox/VkMethods.h"

#include <httplib.h>

#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {

void registerVkMethods(httplib::Server& /*http*/, SandboxServer& /*sandbox*/) {}

}  // namespace quorvi::sandbox
