# ---- Conditions ------------------------------------------------------

# An error as R prints it at its prompt, in the two parts the console's
# card shows: `call`, the call R names after "Error in" (NULL where R
# writes "Error:" alone), and `text`, everything R prints below that
# header, in R's colours; `traceback`, for an error of the kernel's own,
# the frames to show in place of R's calls. Base R names the first line of the call's
# deparse and prints conditionMessage(); rlang prints its errors itself,
# with a header of its own, every bullet, the causes and its hint lines.
printedError <- function(e) {
    # Printed already, in the R that failed (a knit's fork).
    if (inherits(e, "veskPrintedError")) return(e$printed)
    if (inherits(e, "rlang_error") && isNamespaceLoaded("rlang")) {
        printed <- tryCatch(rlangPrinted(e), error = returnNull)
        if (!is.null(printed)) return(printed)
    }
    list(call = shownCall(conditionCall(e)), text = conditionMessage(e))
}

# R deparses the call at its default width and shows the first line only.
shownCall <- function(call) {
    if (is.null(callText(call))) return(NULL)
    line <- deparse(call, nlines = 1L)[1L]
    u(sub("[[:space:]]+$", "", line))
}

# SGR and other control sequences, and the hyperlinks cli writes.
styleSequences <- "\033\\][^\a\033]*(\a|\033\\\\)|\033\\[[0-?]*[ -/]*[@-~]"
stripStyles <- function(text) gsub(styleSequences, "", text, perl = TRUE)

# What rlang writes when one of its errors reaches the prompt: its
# message with the "Error in `f()`:" header, and the footer that its
# backtrace setting adds (the reminder of rlang::last_error() in an
# interactive R). NULL when the header is not one the card can take
# apart, which leaves the base form.
rlangPrinted <- function(e) {
    rlang <- asNamespace("rlang")
    peek <- get0("peek_backtrace_on_error", envir = rlang, mode = "function", inherits = FALSE)
    mark <- get0("cnd_set_backtrace_on_error", envir = rlang, mode = "function", inherits = FALSE)
    cnd <- if (is.null(peek) || is.null(mark)) e else mark(e, peek())
    lines <- rlang::cnd_message(cnd, inherit = TRUE, prefix = TRUE)
    text <- paste(lines[nzchar(lines)], collapse = "\n")
    cut <- regexpr("\n", text, fixed = TRUE)[[1L]]
    header <- stripStyles(if (cut > 0L) substr(text, 1L, cut - 1L) else text)
    rest <- if (cut > 0L) substring(text, cut + 1L) else ""
    call <- NULL
    if (!identical(header, "Error:")) {
        if (!startsWith(header, "Error in ") || !endsWith(header, ":") || nchar(header) <= 10L) return(NULL)
        call <- u(substr(header, 10L, nchar(header) - 1L))
    }
    list(call = call, text = rest)
}
