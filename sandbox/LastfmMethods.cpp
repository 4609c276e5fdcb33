#include "sandbox/LastfmMethods.h"

#include <httplib.h>

#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {

void registerLastfmMethods(httplib::Server& /*http*/, SandboxServer& /*sandbox*/) {}

}  // namespace quorvi::sandbox
