/* The processes the kernel forks R into (a knit, a big column's profile,
 * sort or filter, heavy thumbnails) end with the R that forked them, and
 * take what they started (pandoc, and the shell that runs it) with them:
 * each is the leader of a process group of its own, which what it starts
 * joins, and its parent's death sends it a signal on which it kills that
 * whole group. An R killed with Vesk thus leaves nothing working, and no
 * knit of a session that is gone ever writes its report. */

#include <R.h>
#include <Rinternals.h>

#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

/* The signal a fork gets when the R that forked it ends. */
#define PARENT_GONE SIGTERM

/* Only a group of its own: never the one of the R that forked it. */
static void endGroup(int signal)
{
    (void)signal;
    if (getpgrp() == getpid())
        kill(0, SIGKILL);
    _exit(1);
}

/* Called first in the fork, with the process id of the R that forked it. */
SEXP veskGuardFork(SEXP parent)
{
    int expected = asInteger(parent);
    setpgid(0, 0);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = endGroup;
    sigemptyset(&action.sa_mask);
    sigaction(PARENT_GONE, &action, NULL);
    prctl(PR_SET_PDEATHSIG, PARENT_GONE);
    /* The parent may have gone before the death signal was asked for. */
    if (expected == NA_INTEGER || getppid() != (pid_t)expected)
        endGroup(0);
    return R_NilValue;
}

/* Kills a fork and its process group: what it started goes with it. The
 * fork is R's child and not yet reaped, so no other group can have its
 * number. */
SEXP veskEndFork(SEXP pid)
{
    int child = asInteger(pid);
    if (child != NA_INTEGER && child > 1) {
        kill(-(pid_t)child, SIGKILL);
        kill((pid_t)child, SIGKILL);
    }
    return R_NilValue;
}
