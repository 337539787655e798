#include "support/tool_command.h"

#include "cli/environment_settings.h"

extern char** environ;

namespace lomars::testing {

namespace {
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
}  // namespace

ToolCommand::ToolCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::optional<std::string>>& changes)
    : arguments_{program} {
  arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Every setting the tool reads, so that none of the machine's (a developer's proxy, a key) leaks in.
  for (const char* name : kSettingVariables) env.erase(name);
  for (const auto& [name, value] : changes) {
    if (value)
      env[name] = *value;
    else
      env.erase(name);
  }
  for (const auto& [name, value] : env) environment_.push_back(name + "=" + value);
  argv_ = pointersTo(arguments_);
  envp_ = pointersTo(environment_);
}

}  // namespace lomars::testing
