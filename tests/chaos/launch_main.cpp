// Runs a program and reports its peak memory on descriptor 3 as "<ru_maxrss KiB> <wait status>\n".
//
// Linux hands a process's peak memory on across exec: a process started straight from the chaos
// harness would report the harness's own peak (many MiB of test files) as its own. This launcher
// starts small, and its forked child, exec'ing the program, begins from the launcher's peak instead,
// so the figure is the program's own within a MiB or two.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  pid_t pid = fork();
  if (pid < 0) return 71;
  if (pid == 0) {
    close(3);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  dprintf(3, "%ld %d\n", usage.ru_maxrss, status);
  return 0;
}
