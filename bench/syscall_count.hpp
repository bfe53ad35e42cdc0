// System calls counted exactly, not sampled: the process forks a child that
// warms its caches with `warm` calls and then makes `runs` calls between two
// getppid() markers, while the parent traces it (PTRACE_SYSCALL) and counts
// every system-call entry between the markers, and the stat-family ones.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace bench {

struct SyscallCounts {
  double all = -1;  // per call; -1 when tracing is not allowed here
  double stats = -1;
};

inline bool is_stat_call(long nr) {
  return nr == SYS_newfstatat || nr == SYS_stat || nr == SYS_lstat || nr == SYS_fstat || nr == SYS_statx;
}

inline SyscallCounts count_syscalls(const std::function<void()>& call, int runs, int warm = 1) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    ::raise(SIGSTOP);
    for (int i = 0; i < warm; ++i) call();
    ::syscall(SYS_getppid);
    for (int i = 0; i < runs; ++i) call();
    ::syscall(SYS_getppid);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return {};
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long all = 0;
  long stats = 0;
  int markers = 0;
  int pass_signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, pass_signal);
    pass_signal = 0;
    if (::waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    if (info.entry.nr == SYS_getppid) {
      ++markers;
    } else if (markers == 1) {
      ++all;
      if (is_stat_call(static_cast<long>(info.entry.nr))) ++stats;
    }
  }
  return {static_cast<double>(all) / runs, static_cast<double>(stats) / runs};
}

}  // namespace bench
