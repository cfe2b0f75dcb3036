#include "Pidfd.h"

#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::Pidfd {

// Glibc 2.36 declares its wrappers without C linkage for C++.
int open(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0U));
}

void kill(int pidfd)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
}

} // namespace vesk::Pidfd
