#pragma once

#include <QtGlobal>

namespace vesk::Pidfd {

// A descriptor of the process `pid` itself (pidfd_open), or -1: signals
// sent through it reach that process or none, never one that took its id
// after it was reaped.
int open(qint64 pid);

// SIGKILL through the descriptor; nothing when the process is gone.
void kill(int pidfd);

} // namespace vesk::Pidfd
