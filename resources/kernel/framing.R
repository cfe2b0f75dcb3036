# ---- Framing ---------------------------------------------------------

# Frames bypass sink() and capture.output(), so captured output never
# swallows an event and events never land in a user's file: the console
# writes them to the process's standard output itself, after what R has
# written there so far, with no connection of R's (showConnections() lists
# none of the kernel's).
writeFrame <- function(text) .Call(consoleWrite, text)

# JSON with the shapes the application reads: vectors stay arrays even of
# length one, u() marks a scalar, NULL and NA become null, numbers keep
# full precision. Written here rather than with jsonlite::toJSON, whose
# per-element method dispatch made each environment listing take tens of
# milliseconds.
u <- function(x) if (is.null(x) || length(x) == 0L) NULL else structure(list(x[[1L]]), class = "veskScalar")

needsEscape <- "[\"\\\\\001-\037\177]"
controls <- "[\001-\037\177]"
escapeStrings <- function(v) {
    v <- enc2utf8(as.character(v))
    bad <- !is.na(v) & !validUTF8(v)
    if (any(bad)) v[bad] <- iconv(v[bad], "UTF-8", "UTF-8", sub = "\uFFFD")
    if (!any(grepl(needsEscape, v, perl = TRUE, useBytes = TRUE))) return(v)
    v <- gsub("\\", "\\\\", v, fixed = TRUE)
    v <- gsub("\"", "\\\"", v, fixed = TRUE)
    special <- !is.na(v) & grepl(controls, v, perl = TRUE, useBytes = TRUE)
    if (any(special)) {
        v[special] <- vapply(v[special], function(text) {
            codes <- utf8ToInt(text)
            out <- character(length(codes))
            control <- codes < 32L | codes == 127L
            out[!control] <- vapply(codes[!control], intToUtf8, "")
            out[control] <- sprintf("\\u%04x", codes[control])
            paste(out, collapse = "")
        }, "", USE.NAMES = FALSE)
    }
    v
}
# The JSON text of each element of an atomic vector.
jsonElements <- function(v) {
    if (length(v) == 0L) return(character())
    if (is.factor(v)) v <- as.character(v)
    if (is.character(v)) {
        out <- paste0("\"", escapeStrings(v), "\"")
    } else if (is.logical(v)) {
        out <- ifelse(v, "true", "false")
    } else if (is.integer(v)) {
        out <- as.character(v)
    } else if (is.numeric(v)) {
        out <- sprintf("%.17g", v)
        # Shorter where that reads back as the same number.
        short <- sprintf("%.15g", v)
        same <- !is.na(v) & suppressWarnings(as.numeric(short)) == v
        out[same] <- short[same]
        out[!is.finite(v)] <- "null"
    } else {
        out <- paste0("\"", escapeStrings(as.character(v)), "\"")
    }
    out[is.na(v)] <- "null"
    out
}
toJSON <- function(x) {
    if (is.null(x)) return("null")
    # Text already written as JSON, for replies too large to build as lists.
    if (inherits(x, "veskJSON")) return(as.character(x))
    if (is.list(x)) {
        if (inherits(x, "veskScalar")) return(jsonElements(x[[1L]]))
        items <- vapply(x, toJSON, "", USE.NAMES = FALSE)
        keys <- names(x)
        if (is.null(keys)) return(paste0("[", paste(items, collapse = ","), "]"))
        return(paste0("{", paste0("\"", escapeStrings(keys), "\":", items, collapse = ","), "}"))
    }
    if (!is.atomic(x)) x <- as.character(x)
    paste0("[", paste(jsonElements(x), collapse = ","), "]")
}
vesk$toJSON <- toJSON
rawJSON <- function(text) structure(text, class = "veskJSON")

# The frame's keys are the kernel's own words, written as they are; a
# field already written as JSON (a data page, a listing) goes into the
# frame untouched.
framePieces <- function(type, ...) {
    fields <- list(...)
    values <- character(length(fields))
    for (i in seq_along(fields)) values[i] <- toJSON(fields[[i]])
    c("\036", token, "{\"type\":\"", type, "\"", if (length(fields)) rbind(",\"", names(fields), "\":", values),
      "}\037")
}
eventFrame <- function(type, ...) paste0(framePieces(type, ...), collapse = "")
# R crashing while the rest of the kernel is read is told as R's crash.
.Call(consoleWatchCrash, eventFrame("crashed"))
# The console joins the frame's pieces as it writes them: a string of R's
# made to hold a page or a listing whole was hashed into R's cache of
# strings, only to be written once.
emit <- function(type, ...) {
    writeFrame(framePieces(type, ...))
    invisible()
}
vesk$emit <- emit

# R's prompts stay the user's own: R's tools echo getOption("prompt")
# (source(echo = TRUE), example(), demo()) and user code may print it, or
# "+ " and "Browse[1]> ", and what it prints must never read as R waiting.
# Where R's loop waits for the application's next line, the console shows
# one of the kernel's frames instead, which only the kernel can write.
readyPrompt <- paste0("\002VESK>", token, "\003")
continuationPrompt <- paste0("\002VESK+", token, "\003")
browserPrompt <- function(level) paste0("\002VESK[", level, "]", token, "\003")

textOf <- function(x) paste(x, collapse = "\n")
callText <- function(call) {
    # Code at the top level has no call of its own.
    if (is.null(call) || identical(call, quote(eval(expr, globalenv())))) return(NULL)
    u(paste(deparse(call, nlines = 1L, width.cutoff = 500L), collapse = " "))
}
capped <- function(text, limit = 20000L)
    if (nchar(text, type = "chars") > limit) paste0(substr(text, 1L, limit), "\u2026") else text
