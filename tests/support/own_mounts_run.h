#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lomars::testing {

struct OwnMountsRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs the tool under test on `path` in `directory`, in a mount namespace of its own whose files
// `arrange` has changed, which makes what the tool reads from the system (its certificate stores, say)
// observable. The environment is the test's own less SSL_CERT_FILE and SSL_CERT_DIR, with `settings`
// laid over it. `arrange` runs in the child between fork and exec, where only system calls are safe
// (the test process has other threads), and returns false when a call fails. nullopt when this process
// may not make a mount namespace (it needs root) or `arrange` failed.
std::optional<OwnMountsRun> runInOwnMounts(const std::string& directory, const std::string& path,
                                           const std::map<std::string, std::string>& settings,
                                           const std::function<bool()>& arrange);

}  // namespace lomars::testing
