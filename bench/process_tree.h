// The processes below one of ours (the workers the platform starts for a plug-in), read from
// /proc/<pid>/task/*/children.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// The live children of `pid`, of every one of its threads; none once it has ended.
inline std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream listed(task.path() / "children");
    pid_t child;
    while (listed >> child) children.push_back(child);
  }
  return children;
}

}  // namespace bench
