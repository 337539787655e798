#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lomars::testing {

// What a test hands to exec for one run of the built tool (or of a program that starts it): the
// program, its arguments and its environment, each with the null-terminated pointer array exec takes. The environment is the test's
// own less the tool's settings (so that nothing from the machine leaks into a run), with `changes`
// laid over it: a value sets the variable, an empty optional removes it.
class ToolCommand {
 public:
  ToolCommand(const std::string& program, const std::vector<std::string>& arguments,
              const std::map<std::string, std::optional<std::string>>& changes);
  ToolCommand(const ToolCommand&) = delete;
  ToolCommand& operator=(const ToolCommand&) = delete;

  const char* program() const { return arguments_.front().c_str(); }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace lomars::testing
