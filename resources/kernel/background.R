# ---- Background work -------------------------------------------------

# Work on a big column (a profile, a sort, a filter) runs in a forked R
# that shares the data copy-on-write, so the user's R stays free for
# commands and pages meanwhile. A request that needs such work answers
# "pending" with a ticket and the child's process id; the session asks
# again with resume() until the answer is whole, and stopJobs() ends
# what is no longer wanted. A child's result is read back only by
# resume(), once the child has finished.
jobs <- new.env(parent = emptyenv())
tickets <- new.env(parent = emptyenv())
state$jobCount <- 0
state$ticketCount <- 0
# The outcome of the job that resume() just collected, for the request
# it reruns: list(key, value) or list(key, failure).
state$finished <- NULL

# Below this many rows the work takes milliseconds, less than a fork.
backgroundRows <- 1e5

# The value of `work()`, from a child when `rows` is many: the request
# then ends with "pending" and runs again once the child is done.
heavy <- function(key, rows, work) {
    if (rows < backgroundRows) return(work())
    inBackground(key, work)
}

inBackground <- function(key, work) {
    done <- state$finished
    if (!is.null(done) && identical(done$key, key)) {
        state$finished <- NULL
        if (!is.null(done$failure)) stop(done$failure, call. = FALSE)
        return(done$value)
    }
    id <- NULL
    for (other in ls(jobs, sorted = FALSE))
        if (identical(get(other, envir = jobs)$key, key)) id <- other
    if (is.null(id)) id <- startJob(key, work)
    signalCondition(structure(class = c("veskPending", "condition"),
                              list(message = "pending", call = NULL, job = id)))
    stop("Background work needs a request to wait for it.", call. = FALSE)
}

# The first thing a fork of the kernel's does: it ends when this R ends,
# and takes what it started with it (forks.c).
guardFork <- function(parent) .Call(forkGuardRoutine, parent)

# `expr` in a forked R that ends with this one (parallel::mcparallel()).
guardedFork <- function(expr, silent = FALSE) {
    parent <- Sys.getpid()
    parallel::mcparallel({
        guardFork(parent)
        expr
    }, silent = silent, mc.set.seed = FALSE)
}

startJob <- function(key, work) {
    # Warnings and messages would reach R's standard error, and a NULL
    # result could not be told from none.
    child <- guardedFork(list(suppressMessages(suppressWarnings(work()))), silent = TRUE)
    state$jobCount <- state$jobCount + 1
    id <- paste0("j", state$jobCount)
    assign(id, list(child = child, key = key), envir = jobs)
    id
}

# What a forked child sent back: NULL while it works (waiting up to
# `timeout` seconds), else list(data) with its serialized answer, NULL
# data when it ended without one; an ended child is let go of.
childAnswer <- function(child, timeout) {
    ready <- suppressWarnings(parallel:::selectChildren(child, timeout))
    if (isTRUE(ready)) return(NULL)
    data <- if (is.integer(ready) && child$pid %in% ready) suppressWarnings(parallel:::readChild(child))
    # Another child's turn: this one still works.
    if (!is.raw(data) && is.integer(ready) && !(child$pid %in% ready)) return(NULL)
    reap(child)
    list(data = if (is.raw(data)) data)
}

# NULL while the child works; list(value) or list(failure) once it has
# ended, and the child is then gone.
jobOutcome <- function(job) {
    answer <- childAnswer(job$child, 0)
    if (is.null(answer)) return(NULL)
    if (is.null(answer$data))
        return(list(failure = "The R process working on this in the background ended without an answer."))
    value <- unserialize(answer$data)
    if (inherits(value, "try-error"))
        return(list(failure = sub("\n$", "", conditionMessage(attr(value, "condition")))))
    list(value = value[[1L]])
}

# Lets go of a child that has ended or is ending; R reaps it once it is
# gone. Waiting for its end took as long as a big child's memory took to
# go.
reap <- function(child) {
    suppressWarnings(parallel:::rmChild(child))
    invisible()
}

# With what it started (a knit's pandoc).
endChild <- function(child) {
    .Call(forkEndRoutine, child$pid)
    reap(child)
}

ticketFor <- function(job, rerun) {
    state$ticketCount <- state$ticketCount + 1
    ticket <- paste0("t", state$ticketCount)
    assign(ticket, list(job = job, rerun = rerun), envir = tickets)
    ticket
}

jobPid <- function(job) {
    job <- get0(job, envir = jobs, inherits = FALSE)
    if (!is.null(job)) job$child$pid
}

# Jobs no ticket waits for any more are ended.
sweepJobs <- function() {
    wanted <- vapply(ls(tickets, sorted = FALSE), function(t) get(t, envir = tickets)$job, "")
    for (id in setdiff(ls(jobs, sorted = FALSE), wanted)) {
        endChild(get(id, envir = jobs)$child)
        rm(list = id, envir = jobs)
    }
}

# Asks after a ticket: "pending" again while its job works, otherwise the
# request it stands for runs again with the job's outcome at hand.
vesk$resume <- function(id, ticket) {
    waiting <- if (is.character(ticket) && length(ticket) == 1L && !is.na(ticket))
        get0(ticket, envir = tickets, inherits = FALSE)
    if (is.null(waiting))
        return(answer(id, stop("This work was stopped.", call. = FALSE)))
    rm(list = ticket, envir = tickets)
    answer(id, resumed(waiting), waiting$rerun)
}

resumed <- function(waiting) {
    job <- get0(waiting$job, envir = jobs, inherits = FALSE)
    if (!is.null(job)) {
        outcome <- jobOutcome(job)
        if (is.null(outcome))
            signalCondition(structure(class = c("veskPending", "condition"),
                                      list(message = "pending", call = NULL, job = waiting$job)))
        rm(list = waiting$job, envir = jobs)
        state$finished <- c(list(key = job$key), outcome)
        on.exit(state$finished <- NULL)
    }
    sweepJobs()
    # A job another ticket collected left its result where the request
    # keeps it; one that is gone starts again.
    waiting$rerun()
}

# Ends the work behind the tickets, and every job no other ticket waits for.
request("stopJobs", function(which = character()) {
    for (ticket in as.character(which))
        if (exists(ticket, envir = tickets, inherits = FALSE)) rm(list = ticket, envir = tickets)
    sweepJobs()
    NULL
})
