/*
 * Runs the built tool through a launcher process and collects its output, exit status, peak memory
 * and duration. Three pipes lead back from the child: standard output, standard error, and a
 * report on descriptor 3. The parent closes its write ends, reads the output until it ends or the
 * time limit kills the process group, waits for the launcher, and then takes the tool's status
 * from the report, not from the launcher's own.
 */
#include "chaos/tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/read_to_end.h"
#include "support/run_tool.h"
#include "support/tool_command.h"

namespace lomars::chaos {

using testing::ToolCommand;

ToolRun runToolMeasured(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment, const std::string& directory,
                        std::chrono::milliseconds limit) {
  // Through the launcher, which measures the tool's own peak memory (see launch_main.cpp).
  std::string launcher = LOMARS_CHAOS_LAUNCHER;
  // The tool's path comes first, as the launcher's argument, followed by the tool's own arguments.
  std::vector<std::string> launched{testing::toolPath()};
  launched.insert(launched.end(), arguments.begin(), arguments.end());
  ToolCommand command(launcher, launched, {environment.begin(), environment.end()});

  int outPipe[2], errPipe[2], reportPipe[2];
  // Close-on-exec keeps the pipes' original descriptors out of the started program; the copies
  // made by dup2 below don't carry the flag.
  if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(reportPipe, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_adddup2(&actions, reportPipe[1], 3);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  auto started = std::chrono::steady_clock::now();
  // A group of its own, so that a kill at the time limit reaches the tool behind the launcher.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, command.program(), &actions, &attributes, command.argv(), command.envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the parent held a write end, the reads below would never see the end of the data.
  close(outPipe[1]);
  close(errPipe[1]);
  close(reportPipe[1]);
  // posix_spawn returns the error number itself, so strerror gets `spawned`, not errno.
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(reportPipe[0]);
    throw std::runtime_error("cannot start " + launcher + ": " + std::strerror(spawned));
  }

  ToolRun run;
  char buffer[65536];
  // At the limit the whole group goes, and the pipes close with it.
  run.timedOut = testing::readToEnd(outPipe[0], errPipe[0], run.out, run.err, started + limit,
                                    [pid] { kill(-pid, SIGKILL); });
  int launcherStatus = 0;
  // A signal can interrupt the wait, which is then repeated.
  while (waitpid(pid, &launcherStatus, 0) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string report;
  for (ssize_t n; (n = read(reportPipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  close(reportPipe[0]);
  long maxRss = 0;
  int wstatus = 0;
  // The report holds the peak memory in KiB and a raw wait status. On Linux "20480 256" means 20
  // MiB and exit status 1, and a status of 9 is a death by SIGKILL, given as -1.
  if (std::sscanf(report.c_str(), "%ld %d", &maxRss, &wstatus) == 2) {
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.maxRssKiB = maxRss;
  } else if (!run.timedOut) {
    // After a time-out a missing report is expected, as the launcher was killed too, and the
    // status stays -1. Otherwise the measurement itself failed, which must not pass for a result
    // of the tool.
    throw std::runtime_error("the launcher gave no report (status " + std::to_string(launcherStatus) + ")");
  }
  return run;
}

}  // namespace lomars::chaos
