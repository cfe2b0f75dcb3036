# Vesk's kernel: sourced into R when a session starts. It frames R's prompts
# and writes JSON events on standard output, runs the code the application
# sends, and answers its named requests. Everything lives in the environment
# `.vesk`, attached outside the global environment so that clearing the
# workspace leaves it alone. Every function returns invisibly: a visible
# value would be printed at the prompt.
local({
    # R compiles a closure the second time it runs, and its first compile
    # loads the compiler itself: with the JIT on, reading the kernel took
    # three times as long as R's own start. The user's level comes back
    # once the kernel is ready; its functions compile when next used.
    jitLevel <- compiler::enableJIT(0L)
    on.exit(compiler::enableJIT(jitLevel))
    token <- Sys.getenv("VESK_KERNEL_TOKEN")
    # Child processes of R have no business with the token.
    Sys.unsetenv("VESK_KERNEL_TOKEN")
    if (!nzchar(token))
        stop("Vesk's kernel needs the session token in VESK_KERNEL_TOKEN.")

    # Lookups from kernel code go to base R only, never to the user's objects.
    vesk <- new.env(parent = baseenv())
    state <- new.env(parent = emptyenv())
    state$evalBase <- NA_integer_
    state$topRef <- NULL
    state$debugOnError <- FALSE
    state$views <- 0L
    # The text the user passed to View(), by snapshot key.
    state$viewLabels <- new.env(parent = emptyenv())
    state$plot <- list(width = 504, height = 504, scale = 2)
    state$theme <- list(modern = TRUE, accent = "#007AFF", palette = character())
    vesk$views <- new.env(parent = emptyenv())
    vesk$state <- state

    # ---- Framing ---------------------------------------------------------

    # Frames bypass sink() and capture.output(), so captured output never
    # swallows an event and events never land in a user's file.
    out <- tryCatch(file("/dev/stdout", open = "w", raw = TRUE), error = function(e) stdout())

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
        if (!any(grepl(needsEscape, v, useBytes = TRUE))) return(v)
        v <- gsub("\\", "\\\\", v, fixed = TRUE)
        v <- gsub("\"", "\\\"", v, fixed = TRUE)
        special <- !is.na(v) & grepl(controls, v, useBytes = TRUE)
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

    emit <- function(type, ...) {
        fields <- c(list(type = u(type)), list(...))
        cat(paste0("\036", token, toJSON(fields), "\037"), file = out, sep = "")
        flush(out)
        invisible()
    }
    vesk$emit <- emit

    textOf <- function(x) paste(x, collapse = "\n")
    callText <- function(call) {
        # Code at the top level has no call of its own.
        if (is.null(call) || identical(call, quote(eval(expr, globalenv())))) return(NULL)
        u(paste(deparse(call, nlines = 1L, width.cutoff = 500L), collapse = " "))
    }
    capped <- function(text, limit = 20000L)
        if (nchar(text, type = "chars") > limit) paste0(substr(text, 1L, limit), "\u2026") else text

    # ---- Objects ---------------------------------------------------------

    # Code that holds a user's value must give back R's reference count of
    # it, or R copies the value at its next change in place. A function's
    # frame gives back what it holds when the function returns, unless
    # something still refers to the frame: a closure made in it, or a
    # tryCatch() called from it (tryCatch keeps its caller's frame). So
    # functions that take a user's value as an argument never call
    # tryCatch(); the few frames that do call it hold user values only in
    # variables, which they set to NULL before they return, and tryCatch()
    # expressions pass results out by assignment, never as their value.
    returnNull <- function(e) NULL

    # May fail; describe() catches that.
    summaryText <- function(x) {
        text <- if (is.data.frame(x)) {
                sprintf("%d obs. of %d variable%s", nrow(x), ncol(x), if (ncol(x) == 1L) "" else "s")
            } else if (is.function(x)) {
                sub("\\s+$", "", paste(utils::head(deparse(args(x)), -1L), collapse = " "))
            } else if (is.environment(x)) {
                "<environment>"
            } else if (is.list(x)) {
                sprintf("List of %d", length(x))
            } else if (is.atomic(x) || is.factor(x)) {
                # Of a matrix or array, the first ten along every dimension:
                # formatting whole rows of a wide matrix would take long.
                d <- dim(x)
                shown <- if (length(d) >= 2L) utils::head(x, rep(10L, length(d))) else utils::head(x, 10L)
                values <- format(shown)
                text <- paste(values, collapse = " ")
                if (length(x) > 10L) paste(text, "\u2026") else text
            } else {
                class(x)[1L]
            }
        if (length(text) != 1L || is.na(text)) text <- ""
        if (nchar(text) > 200L) paste0(substr(text, 1L, 200L), "\u2026") else text
    }

    # A function with our breakpoints' traces is, to the user, the function
    # they defined.
    untraced <- function(x) {
        if (is.function(x) && isS4(x) && inherits(x, "functionWithTrace")) attr(x, "original", exact = TRUE)
        else x
    }

    kindOf <- function(x) {
        if (is.data.frame(x) || is.matrix(x)) "data"
        else if (is.function(x)) "function"
        else if (is.environment(x)) "environment"
        else if (is.list(x)) "list"
        else if (is.atomic(x) || is.factor(x)) "value"
        else "other"
    }

    # Measuring walks every string and element, which would slow each
    # prompt on large text data; such objects go without a size.
    sizeOf <- function(x) {
        cells <- if (is.data.frame(x)) as.numeric(nrow(x)) * ncol(x) else as.numeric(length(x))
        if ((is.character(x) || is.recursive(x)) && !is.function(x) && !is.environment(x) && cells > 1e6)
            return(NULL)
        as.numeric(utils::object.size(x))
    }

    # What each object of the global environment was made from: for every
    # name that a top-level assignment made, the names of the global objects
    # its code read. Names only, never values (see above).
    lineage <- new.env(hash = TRUE, parent = emptyenv())
    # The source text of the top-level assignment that last made each name,
    # for the hover card; text only, cut to 40 lines and 4000 characters.
    madeBy <- new.env(hash = TRUE, parent = emptyenv())
    madeByLines <- 40L
    madeByChars <- 4000L
    # The names the command's assignments made; their listing entries are
    # sent again even when their values look the same.
    state$assigned <- character()

    assignmentHeads <- c("<-", "=", "<<-")
    # The name an assignment's left side binds: its innermost symbol, so that
    # df$z and names(df)[2] bind df.
    assignTarget <- function(lhs) {
        while (is.call(lhs)) {
            if (length(lhs) < 2L) return(NULL)
            lhs <- lhs[[2L]]
        }
        if (is.symbol(lhs)) return(as.character(lhs))
        if (is.character(lhs) && length(lhs) == 1L && !is.na(lhs)) return(lhs)
        NULL
    }
    # The symbols an expression reads, first appearance first, without the
    # members after $ and @, the arguments of :: and :::, quoted code and
    # function definitions, none of which read a binding.
    readNames <- function(e) {
        out <- character()
        walk <- function(e) {
            if (is.symbol(e)) {
                text <- as.character(e)
                if (nzchar(text)) out <<- c(out, text)
                return(invisible())
            }
            if (!is.call(e)) return(invisible())
            head <- e[[1L]]
            if (is.symbol(head)) {
                h <- as.character(head)
                if (h %in% c("::", ":::", "quote", "function")) return(invisible())
                if (h == "$" || h == "@") {
                    if (length(e) >= 2L) walk(e[[2L]])
                    return(invisible())
                }
            }
            for (i in seq_along(e)) {
                # A missing argument, as in x[, 1].
                if (identical(e[[i]], quote(expr = ))) next
                walk(e[[i]])
            }
            invisible()
        }
        walk(e)
        unique(out)
    }
    # For an assignment at the top level: its target and the global objects
    # it reads, taken before it runs. NULL for any other expression.
    assignmentOf <- function(expr) {
        if (!is.call(expr) || length(expr) != 3L || !is.symbol(expr[[1L]]) ||
            !(as.character(expr[[1L]]) %in% assignmentHeads))
            return(NULL)
        target <- assignTarget(expr[[2L]])
        if (is.null(target)) return(NULL)
        # A left side that is more than a name reads the target and its
        # index expressions.
        lhs <- if (is.call(expr[[2L]])) readNames(expr[[2L]]) else character()
        read <- unique(c(readNames(expr[[3L]]), lhs))
        # exists() reads no value, not even an active binding's.
        bound <- read[vapply(read, exists, NA, envir = globalenv(), inherits = FALSE, USE.NAMES = FALSE)]
        list(target = target, inputs = bound[bound != target], self = target %in% read)
    }
    # After the assignment ran: a target that read itself keeps its earlier
    # inputs and adds the new ones.
    keepLineage <- function(assignment) {
        target <- assignment$target
        inputs <- assignment$inputs
        if (assignment$self) inputs <- unique(c(lineage[[target]], inputs))
        if (length(inputs)) assign(target, inputs, envir = lineage)
        else if (exists(target, envir = lineage, inherits = FALSE)) rm(list = target, envir = lineage)
        code <- NULL
        tryCatch(code <- sourceText(state$topRef), error = returnNull)
        if (!is.null(code)) assign(target, code, envir = madeBy)
        else if (exists(target, envir = madeBy, inherits = FALSE)) rm(list = target, envir = madeBy)
        state$assigned <- c(state$assigned, target)
    }
    # The text of a source reference, cut to its first lines and characters;
    # NULL without a reference or text.
    sourceText <- function(ref) {
        if (is.null(ref)) return(NULL)
        lines <- as.character(ref, useSource = TRUE)
        if (length(lines) == 0L) return(NULL)
        lines <- enc2utf8(lines[seq_len(min(length(lines), madeByLines))])
        text <- paste(lines, collapse = "\n")
        if (nchar(text) > madeByChars) text <- substr(text, 1L, madeByChars)
        if (nzchar(trimws(text))) text else NULL
    }
    # Names that left the global environment lose their lineage and code.
    forgetLineage <- function(names) {
        for (kept in list(lineage, madeBy)) {
            held <- ls(kept, all.names = TRUE, sorted = FALSE)
            gone <- held[is.na(match(held, names))]
            if (length(gone)) rm(list = gone, envir = kept)
        }
        invisible()
    }
    # The global names whose lineage holds `name`, in listing order.
    usedByOf <- function(name) {
        held <- ls(lineage, all.names = TRUE, sorted = FALSE)
        if (length(held) == 0L) return(character())
        order <- if (length(listing$sorted)) listing$sorted else sort(held)
        order <- c(order[order %in% held], sort(held[!(held %in% order)]))
        users <- order[vapply(order, function(n) name %in% lineage[[n]], NA, USE.NAMES = FALSE)]
        as.character(users[vapply(users, exists, NA, envir = globalenv(), inherits = FALSE, USE.NAMES = FALSE)])
    }
    fromOf <- function(name, env) if (identical(env, globalenv())) lineage[[name]] else NULL

    describe <- function(name, env) {
        if (bindingIsActive(name, env))
            return(list(name = u(name), kind = u("other"), class = character()))
        if (!exists(name, envir = env, inherits = FALSE))
            return(list(name = u(name), kind = u("other"), class = character()))
        x <- NULL
        tryCatch({
            x <- untraced(get(name, envir = env, inherits = FALSE))
            NULL
        }, error = returnNull)
        size <- NULL
        tryCatch({
            size <- sizeOf(x)
            NULL
        }, error = returnNull)
        summary <- ""
        tryCatch({
            summary <- summaryText(x)
            NULL
        }, error = returnNull)
        entry <- list(
            name = u(name),
            kind = u(kindOf(x)),
            class = as.character(class(x)),
            type = u(typeof(x)),
            size = u(size),
            length = u(as.numeric(length(x))),
            summary = u(summary)
        )
        d <- dim(x)
        if (!is.null(d)) entry$dim <- as.numeric(d)
        from <- fromOf(name, env)
        if (!is.null(from)) entry$from <- as.character(from)
        if (is.data.frame(x)) {
            # Column by column: lapply() would copy the data frame's list.
            columns <- vector("list", length(x))
            labels <- names(x)
            for (i in seq_along(columns))
                columns[[i]] <- list(name = u(labels[i]), type = u(class(.subset2(x, i))[1L]))
            entry$columns <- columns
        }
        x <- NULL
        entry
    }

    # A debugger frame's variables, described afresh each time.
    envObjects <- function(env) {
        names <- sort(ls(env, all.names = FALSE))
        lapply(names, function(name) describe(name, env))
    }

    describeSafely <- function(name, env) tryCatch(toJSON(describe(name, env)), error = function(e)
        toJSON(list(name = u(name), kind = u("other"), class = character())))

    attachedPackages <- function() {
        s <- search()
        sub("^package:", "", s[startsWith(s, "package:")])
    }

    # ---- Listing the global environment ----------------------------------

    # After every command the application gets the listing of the global
    # environment. Describing an object takes up to a millisecond, so the
    # listing keeps each object's encoded description and describes again
    # only the objects whose fingerprint changed. The "state" event carries
    # only what changed against the listing the application holds (its
    # "base" revision): the "changed" descriptions at their positions "at"
    # in the new listing, and the names "removed". The first listing, and
    # one in which every object changed, go whole, as "env".
    #
    # A fingerprint covers what describe() reads, without holding any of the
    # object's values: anything else that refers to a vector makes R copy it
    # at its next change in place. So it keeps addresses (the external
    # pointer of .Internal(address()) does not keep its target alive),
    # lengths and copies of the few elements a summary shows. Values are
    # read from the environment in one go and let go element by element
    # afterwards, which gives R back their reference counts; a list that is
    # merely dropped would not.
    listing <- new.env(parent = emptyenv())
    resetListing <- function() {
        # Whether the application holds the listing of `revision`.
        listing$shared <- FALSE
        listing$revision <- 0L
        # Names in the order of ls(sorted = FALSE), and their fingerprints.
        listing$names <- character()
        listing$keys <- NULL
        # The names in listing order, as the application holds them.
        listing$sorted <- character()
        listing$json <- new.env(hash = TRUE, parent = emptyenv())
        listing$context <- NULL
        listing$packages <- NULL
        # Names of active bindings, which are never read, and of bindings
        # that cannot be read.
        listing$active <- character()
        listing$unreadable <- character()
        listing$activeChanged <- FALSE
        listing$failures <- 0L
    }
    resetListing()

    addressOf <- function(x) .Internal(address(x))
    headIndex <- seq_len(10L)
    textLimit <- 1000
    # The elements of an array that its summary shows.
    blockIndex <- function(d) {
        d <- as.numeric(d)
        index <- seq_len(min(10, d[1L]))
        stride <- d[1L]
        for (k in seq_along(d)[-1L]) {
            index <- as.vector(outer(index, (seq_len(min(10, d[k])) - 1) * stride, "+"))
            stride <- stride * d[k]
        }
        index
    }
    # A stand-in value for a binding that cannot be read.
    unreadable <- new.env(parent = emptyenv())
    # The values of `names`, each read on its own. The list is built in
    # `listing`, so that no frame that calls tryCatch() holds it.
    readEach <- function(names, env) {
        listing$scratch <- rep(list(unreadable), length(names))
        on.exit(listing$scratch <- NULL)
        for (i in seq_along(names))
            tryCatch({
                listing$scratch[[i]] <- untraced(get(names[i], envir = env, inherits = FALSE))
                NULL
            }, error = returnNull)
        listing$scratch
    }

    # The fingerprint of an object that is not a bare atomic vector: its
    # length, the addresses of its attributes (changing an attribute gives
    # it a new value), and of its content the summary's elements or, for
    # lists and data frames, the addresses of elements.
    # Data frames are read without attributes(), which would expand compact
    # row names.
    fingerprintOf <- function(x) {
        size <- length(x)
        if (is.data.frame(x)) {
            k <- min(size, 1000L)
            columns <- vector("list", 2L * k)
            for (i in seq_len(k)) {
                column <- .subset2(x, i)
                columns[[2L * i - 1L]] <- addressOf(column)
                columns[[2L * i]] <- addressOf(oldClass(column))
            }
            return(list(size, addressOf(attr(x, "names", exact = TRUE)), addressOf(oldClass(x)),
                        addressOf(.row_names_info(x, 0L)), columns))
        }
        a <- attributes(x)
        keys <- NULL
        if (!is.null(a)) {
            keys <- list(names(a), lapply(a, addressOf))
            a[] <- list(NULL)
        }
        content <- NULL
        if (is.atomic(x)) {
            d <- attr(x, "dim", exact = TRUE)
            content <- .subset(x, if (length(d) >= 2L) blockIndex(d) else headIndex)
        } else if (is.list(x)) {
            listing$budget <- 1000L
            content <- elementKeys(x)
        }
        list(size, keys, content)
    }

    # The addresses of a list's elements, and of the elements of plain lists
    # in it, up to a thousand in all.
    elementKeys <- function(x) {
        k <- min(length(x), listing$budget)
        listing$budget <- listing$budget - k
        keys <- vector("list", k)
        for (i in seq_len(k)) {
            element <- .subset2(x, i)
            keys[[i]] <- if (listing$budget > 0L && is.list(element) && !is.object(element))
                list(addressOf(element), elementKeys(element)) else addressOf(element)
        }
        element <- NULL
        keys
    }

    # The fingerprints of the objects in `listing$scratch`, each taken on
    # its own; one that cannot be taken is new every time.
    fingerprintEach <- function() {
        keys <- vector("list", length(listing$scratch))
        for (i in seq_along(keys))
            tryCatch({
                keys[[i]] <- fingerprintOf(listing$scratch[[i]])
                NULL
            }, error = function(e) {
                listing$failures <- listing$failures + 1L
                keys[[i]] <<- list("failed", listing$failures)
            })
        keys
    }

    # Storage types of bare vectors.
    typeCodes <- c("double", "integer", "character", "logical", "complex", "raw", "NULL")

    # The objects of `env` now: their names, where each was among the kept
    # names (`m`, NA for a new one), and their fingerprints, one vector or
    # list per part. Bare atomic vectors, the common case, are taken a whole
    # vector of objects at a time: their type, length and first elements,
    # joined into one vector per type. The summary shows ten; a text
    # vector's size depends on all of its strings, so of text the first
    # thousand are kept, and the address of a longer one. (A string changed
    # in place further on shows in the size only at the vector's next
    # detected change, as does an element changed in place beyond the
    # thousand a list's fingerprint covers.) Every list built here that
    # refers to a user's value is emptied before it goes.
    fingerprints <- function(env) {
        values <- NULL
        # as.list() reads the environment fastest but would call active
        # bindings, and fails as a whole on a promise that fails when
        # forced, so it is used while neither is known.
        if (length(listing$active) == 0L && length(listing$unreadable) == 0L && !isTRUE(listing$activeChanged))
            tryCatch({
                values <- as.list.environment(env, all.names = FALSE, sorted = FALSE)
                NULL
            }, error = returnNull)
        if (!is.null(values)) {
            names <- if (length(values)) names(values) else character()
            names(values) <- NULL
            on.exit(values[] <- list(NULL))
            m <- if (identical(names, listing$names)) seq_along(names) else match(names, listing$names)
            # A new active binding made by C code, not makeActiveBinding(),
            # has been read once; from now on it is not.
            active <- logical(length(names))
            new <- which(is.na(m))
            if (length(new)) active[new] <- vapply(names[new], bindingIsActive, NA, env = env, USE.NAMES = FALSE)
            regular <- which(!active)
            if (length(regular) < length(names)) {
                kept <- values[regular]
                values[] <- list(NULL)
                values <- kept
                kept[] <- list(NULL)
            }
        } else {
            names <- ls(env, all.names = FALSE, sorted = FALSE)
            m <- match(names, listing$names)
            check <- if (isTRUE(listing$activeChanged)) rep(TRUE, length(names)) else is.na(m) | names %in% listing$active
            active <- logical(length(names))
            if (any(check)) active[check] <- vapply(names[check], bindingIsActive, NA, env = env, USE.NAMES = FALSE)
            regular <- which(!active)
            # Bindings that could not be read last time are read one by one.
            failing <- names[regular] %in% listing$unreadable
            got <- NULL
            tryCatch({
                got <- mget(names[regular][!failing], envir = env)
                NULL
            }, error = returnNull)
            if (is.null(got)) {
                values <- readEach(names[regular], env)
                listing$unreadable <- names[regular][vapply(values, identical, NA, unreadable, USE.NAMES = FALSE)]
            } else {
                values <- vector("list", length(regular))
                values[!failing] <- got
                got[] <- list(NULL)
                if (any(failing)) {
                    more <- readEach(names[regular][failing], env)
                    values[failing] <- more
                    listing$unreadable <- names[regular][failing][vapply(more, identical, NA, unreadable,
                                                                         USE.NAMES = FALSE)]
                    more[] <- list(NULL)
                }
            }
            on.exit(values[] <- list(NULL))
        }
        # A function that only gained or lost our breakpoints' traces is
        # unchanged to the user. Traced functions are S4 objects, few here.
        if (length(values)) {
            s4 <- which(vapply(values, isS4, NA, USE.NAMES = FALSE))
            for (i in s4) values[[i]] <- untraced(values[[i]])
        }
        n <- length(names)
        keys <- list(type = integer(n), len = rep(NA_real_, n), active = active,
                     ptr = vector("list", n), fp = vector("list", n), classed = logical(n), fun = logical(n),
                     heads = list())
        keys$fp[active] <- list("active")
        result <- list(names = names, m = m, keys = keys)
        if (length(values) == 0L) return(result)

        # Each pass over the objects costs about a memory access per object,
        # so there are few: bare doubles, the common case, are read where
        # they are, once everything else has moved out to `rest`.
        bare <- lengths(lapply(values, attributes), FALSE) == 0L
        numbers <- which(bare & vapply(values, is.double, NA, USE.NAMES = FALSE))
        out <- if (length(numbers)) seq_along(values)[-numbers] else seq_along(values)
        rest <- values[out]
        on.exit(rest[] <- list(NULL), add = TRUE)
        if (length(out)) values[out] <- list(NULL)
        if (length(numbers)) {
            size <- lengths(values, FALSE)
            for (i in which(size > 10)) values[[i]] <- .subset(values[[i]], headIndex)
            at <- regular[numbers]
            keys$type[at] <- 1L
            keys$len[at] <- size[numbers]
            keys$heads$double <- list(objects = at, take = pmin(size[numbers], 10),
                                      values = unlist(values, use.names = FALSE))
        }
        values[] <- list(NULL)
        if (length(rest) == 0L) {
            result$keys <- keys
            return(result)
        }

        regular <- regular[out]
        code <- integer(length(rest))
        of <- which(bare[out])
        if (length(of)) {
            part <- rest[of]
            code[of] <- match(vapply(part, typeof, "", USE.NAMES = FALSE), typeCodes, 0L)
            part[] <- list(NULL)
        }
        for (kind in unique(code[code > 0L])) {
            of <- which(code == kind)
            at <- regular[of]
            keys$type[at] <- kind
            if (kind == 7L) {
                keys$len[at] <- 0
                next
            }
            part <- rest[of]
            size <- lengths(part, FALSE)
            limit <- if (kind == 3L) textLimit else 10
            for (i in which(size > limit)) {
                if (kind == 3L) keys$ptr[[at[i]]] <- addressOf(part[[i]])
                part[[i]] <- .subset(part[[i]], seq_len(limit))
            }
            keys$len[at] <- size
            keys$heads[[typeCodes[kind]]] <- list(objects = at, take = pmin(size, limit),
                                                  values = unlist(part, use.names = FALSE))
            part[] <- list(NULL)
        }

        of <- which(code == 0L)
        if (length(of)) {
            part <- rest[of]
            on.exit(part[] <- list(NULL), add = TRUE)
            rest[] <- list(NULL)
            at <- regular[of]
            keys$ptr[at] <- lapply(part, addressOf)
            keys$classed[at] <- vapply(part, is.object, NA, USE.NAMES = FALSE)
            keys$fun[at] <- vapply(part, is.function, NA, USE.NAMES = FALSE)
            fp <- NULL
            tryCatch({
                fp <- lapply(part, fingerprintOf)
                NULL
            }, error = returnNull)
            if (is.null(fp)) {
                listing$scratch <- part
                fp <- fingerprintEach()
                listing$scratch <- NULL
            }
            keys$fp[at] <- fp
        }
        result$keys <- keys
        result
    }

    # The encoded descriptions of `names`, as describeSafely() gives them.
    # Bare vectors, the common case when a command makes or changes many
    # objects, are described a whole vector of objects at a time: one pass
    # each for type, length and size, one call per object only to format
    # the summary's first elements. Everything else goes one by one.
    classOfType <- c(double = "numeric", integer = "integer", logical = "logical", complex = "complex",
                     character = "character", raw = "raw")
    objectSize <- function(x) as.numeric(utils::object.size(x))
    # The "from" member of each fast description, empty without a lineage.
    fromTexts <- function(names, env) {
        out <- character(length(names))
        if (!identical(env, globalenv()) || length(ls(lineage, all.names = TRUE, sorted = FALSE)) == 0L)
            return(out)
        has <- which(vapply(names, exists, NA, envir = lineage, inherits = FALSE, USE.NAMES = FALSE))
        for (i in has) out[i] <- paste0(",\"from\":", toJSON(as.character(lineage[[names[i]]])))
        out
    }
    describeEach <- function(names, env, active) {
        texts <- character(length(names))
        values <- NULL
        if (length(names) >= 8L && !any(active))
            tryCatch({
                values <- mget(names, envir = env)
                NULL
            }, error = returnNull)
        fast <- integer()
        if (!is.null(values)) {
            names(values) <- NULL
            on.exit(values[] <- list(NULL))
            type <- vapply(values, typeof, "", USE.NAMES = FALSE)
            fast <- which(lengths(lapply(values, attributes), FALSE) == 0L & type %in% names(classOfType))
        }
        slow <- if (length(fast)) seq_along(names)[-fast] else seq_along(names)
        if (length(slow))
            texts[slow] <- vapply(names[slow], describeSafely, "", env = env, USE.NAMES = FALSE)
        if (length(fast) == 0L) return(texts)
        part <- values[fast]
        on.exit(part[] <- list(NULL), add = TRUE)
        values[] <- list(NULL)
        type <- type[fast]
        size <- lengths(part, FALSE)
        bytes <- vapply(part, objectSize, 0, USE.NAMES = FALSE)
        # As sizeOf(): long text goes without a size.
        bytes[type == "character" & size > 1e6] <- NA
        for (i in which(size > 10L)) part[[i]] <- .subset(part[[i]], headIndex)
        outDec <- getOption("OutDec")
        # What format() does with a bare vector, without its dispatch.
        formatNumbers <- function(x) paste(.Internal(format(x, FALSE, NULL, 0L, NULL, 3L, TRUE, NA, outDec)),
                                           collapse = " ")
        formatText <- function(x) paste(.Internal(format(x, FALSE, NULL, 0L, NULL, 0L, TRUE, NA, NA_character_)),
                                        collapse = " ")
        formatRaw <- function(x) paste(as.character(x), collapse = " ")
        summary <- character(length(part))
        for (kind in unique(type)) {
            of <- which(type == kind)
            format1 <- if (kind == "character") formatText else if (kind == "raw") formatRaw else formatNumbers
            summary[of] <- vapply(part[of], format1, "", USE.NAMES = FALSE)
        }
        part[] <- list(NULL)
        more <- size > 10L
        summary[more] <- paste(summary[more], "\u2026")
        chars <- nchar(summary, allowNA = TRUE)
        summary[is.na(chars)] <- ""
        long <- !is.na(chars) & chars > 200L
        summary[long] <- paste0(substr(summary[long], 1L, 200L), "\u2026")
        texts[fast] <- paste0("{\"name\":", jsonElements(names[fast]), ",\"kind\":\"value\",\"class\":[\"",
                              classOfType[type], "\"],\"type\":\"", type, "\",\"size\":", jsonElements(bytes),
                              ",\"length\":", jsonElements(as.numeric(size)), ",\"summary\":",
                              jsonElements(summary), fromTexts(names[fast], env), "}")
        texts
    }

    # Which elements of two lists of one length differ. Whole halves are
    # compared first, so unchanged stretches cost one pass in C.
    differing <- function(a, b) {
        n <- length(a)
        if (n == 0L || identical(a, b)) return(logical(n))
        if (n <= 8L) return(vapply(seq_len(n), function(i) !identical(a[[i]], b[[i]]), NA))
        h <- n %/% 2L
        c(differing(a[seq_len(h)], b[seq_len(h)]), differing(a[(h + 1L):n], b[(h + 1L):n]))
    }

    # Which elements of two vectors of one type and length are not the same
    # value (NA and NaN count as different, as a summary shows them).
    differentElements <- function(a, b, kind) {
        same <- a == b
        same[is.na(same)] <- FALSE
        missing <- is.na(a) & is.na(b)
        if (kind == "double" || kind == "complex") missing <- missing & is.nan(a) == is.nan(b)
        !(same | missing)
    }

    # Whether each object's fingerprint differs from the one kept for it;
    # `m` places each object among the kept names (NA for a new one).
    changedKeys <- function(keys, old, m) {
        n <- length(m)
        out <- is.na(m)
        kept <- which(!out)
        if (is.null(old) || length(kept) == 0L) return(rep(TRUE, n))
        aligned <- length(kept) == n && identical(m, seq_len(n)) && n == length(old$type)
        mine <- if (length(kept) == n) function(v) v else function(v) v[kept]
        theirs <- if (aligned) function(v) v else function(v) v[m[kept]]
        # Whole vectors first: when nothing changed, one comparison each.
        same <- function(part) aligned && identical(keys[[part]], old[[part]])
        if (!same("type")) out[kept] <- out[kept] | mine(keys$type) != theirs(old$type)
        if (!same("active")) out[kept] <- out[kept] | mine(keys$active) != theirs(old$active)
        if (!same("len")) {
            a <- mine(keys$len)
            b <- theirs(old$len)
            out[kept] <- out[kept] | is.na(a) != is.na(b) | (!is.na(a) & !is.na(b) & a != b)
        }
        out[kept] <- out[kept] | differing(mine(keys$ptr), theirs(old$ptr)) | differing(mine(keys$fp), theirs(old$fp))
        # The first elements of bare vectors that kept their type and length.
        for (kind in names(keys$heads)) {
            now <- keys$heads[[kind]]
            before <- old$heads[[kind]]
            if (is.null(before)) next
            if (aligned && identical(now$objects, before$objects) && identical(now$take, before$take) &&
                identical(now$values, before$values)) next
            slot <- match(m[now$objects], before$objects)
            comparable <- which(!is.na(slot) & !out[now$objects])
            if (length(comparable) == 0L) next
            starts <- cumsum(now$take) - now$take + 1
            oldStarts <- cumsum(before$take) - before$take + 1
            take <- now$take[comparable]
            from <- starts[comparable]
            oldFrom <- oldStarts[slot[comparable]]
            if (length(comparable) == length(now$take) && identical(from, oldFrom) &&
                length(now$values) == length(before$values)) {
                if (identical(now$values, before$values)) next
                x <- now$values
                y <- before$values
            } else {
                x <- now$values[sequence(take, from = from)]
                y <- before$values[sequence(take, from = oldFrom)]
            }
            differs <- differentElements(x, y, kind)
            if (any(differs)) {
                owner <- rep(seq_along(take), take)
                out[now$objects[comparable[unique(owner[differs])]]] <- TRUE
            }
        }
        out
    }

    # Settings that change how objects are described.
    describeContext <- function()
        list(getOption("digits"), getOption("scipen"), getOption("OutDec"), getOption("digits.secs"),
             Sys.getlocale(), Sys.getenv("TZ"))

    # The listing order of `sorted` without `removed` and with `added`;
    # a few added names go into place without sorting everything again.
    arrange <- function(sorted, removed, added) {
        if (length(removed)) sorted <- sorted[is.na(match(sorted, removed))]
        if (length(added) == 0L) return(sorted)
        if (length(added) > 32L) return(sort(c(sorted, added)))
        added <- sort(added)
        at <- vapply(added, function(name) sum(sorted < name), 0, USE.NAMES = FALSE) + seq_along(added)
        out <- character(length(sorted) + length(added))
        out[at] <- added
        out[-at] <- sorted
        out
    }

    # The next listing of `env` and what the kernel keeps once it is sent.
    nextListing <- function(env) {
        old <- listing$keys
        scan <- fingerprints(env)
        names <- scan$names
        m <- scan$m
        keys <- scan$keys
        sameNames <- identical(names, listing$names)
        changed <- changedKeys(keys, old, m)
        context <- describeContext()
        packages <- list(search(), loadedNamespaces())
        fresh <- is.null(old) || !identical(context, listing$context)
        removed <- if (fresh || sameNames) character() else listing$sorted[is.na(match(listing$sorted, names))]
        if (fresh) {
            changed[] <- TRUE
        } else {
            # A new definition of what may be an S3 method, or another set
            # of packages, can change how any classed object looks.
            touched <- c(names[changed], removed)
            touched <- touched[grepl(".", touched, fixed = TRUE)]
            functions <- c(names[keys$fun], listing$names[old$fun])
            if (!identical(packages, listing$packages) || any(touched %in% functions))
                changed <- changed | keys$classed
        }
        # An assignment may give an object new inputs and a value that looks
        # the same.
        if (length(state$assigned) && identical(env, globalenv()))
            changed <- changed | names %in% state$assigned
        described <- names[changed]
        texts <- describeEach(described, env, keys$active[changed])
        previous <- if (fresh || length(described) == 0L) rep(NA_character_, length(described))
            else unlist(mget(described, envir = listing$json, ifnotfound = list(NA_character_)), use.names = FALSE)
        different <- is.na(previous) | texts != previous
        sorted <- if (fresh) sort(names) else if (sameNames) listing$sorted
            else arrange(listing$sorted, removed, names[is.na(m)])
        revision <- listing$revision + 1L
        state <- list(wd = u(getwd()), attached = attachedPackages(), loaded = packages[[2L]],
                      revision = u(revision))
        delta <- described[different]
        # Whole when every object is described anyway (removed names cost
        # little to send, so clearing most of a listing still goes as changes).
        if (!listing$shared || fresh || length(delta) >= length(sorted)) {
            all <- if (fresh) rep(NA_character_, length(sorted))
                else unlist(mget(sorted, envir = listing$json, ifnotfound = list(NA_character_)), use.names = FALSE)
            all[match(described, sorted)] <- texts
            state$env <- rawJSON(paste0("[", paste(all, collapse = ","), "]"))
        } else {
            at <- match(delta, sorted) - 1L
            byPosition <- order(at)
            state$base <- u(listing$revision)
            state$count <- u(length(sorted))
            state$changed <- rawJSON(paste0("[", paste(texts[different][byPosition], collapse = ","), "]"))
            state$at <- as.integer(at[byPosition])
            state$removed <- removed
        }
        list(state = state, revision = revision, names = names, keys = keys, sorted = sorted,
             context = context, packages = packages, fresh = fresh, described = described, texts = texts,
             removed = removed)
    }

    keepListing <- function(update) {
        json <- if (update$fresh) new.env(hash = TRUE, parent = emptyenv()) else listing$json
        if (length(update$removed)) suppressWarnings(rm(list = update$removed, envir = json))
        if (length(update$described)) {
            texts <- as.list(update$texts)
            names(texts) <- update$described
            list2env(texts, json)
        }
        if (!identical(update$names, listing$names) || update$fresh) forgetLineage(update$names)
        state$assigned <- character()
        listing$json <- json
        listing$shared <- TRUE
        listing$revision <- update$revision
        listing$names <- update$names
        listing$keys <- update$keys
        listing$sorted <- update$sorted
        listing$context <- update$context
        listing$packages <- update$packages
        listing$active <- update$names[update$keys$active]
        listing$activeChanged <- FALSE
    }

    emitState <- function(env = globalenv()) {
        # Forcing a promise may warn; none of that belongs in the console.
        update <- tryCatch(withCallingHandlers(nextListing(env),
                                               warning = function(w) invokeRestart("muffleWarning"),
                                               message = function(m) invokeRestart("muffleMessage")),
                           error = function(e) NULL)
        if (is.null(update)) {
            # Whatever failed, the listing described afresh and a new start.
            resetListing()
            emit("state", state = list(wd = u(getwd()), env = envObjects(env), attached = attachedPackages(),
                                       loaded = loadedNamespaces()))
            return(invisible())
        }
        emit("state", state = update$state)
        keepListing(update)
        invisible()
    }

    # The whole listing again, for an application that lost track of it.
    vesk$listing <- function(id) {
        listing$shared <- FALSE
        answer(id, {
            emitState()
            NULL
        })
    }

    # ---- Running code ----------------------------------------------------

    printValue <- function(x) if (isS4(x)) methods::show(x) else print(x)

    # The file a source reference names. source("x.R") keeps "x.R" as R
    # was given it, so a relative name is taken from the folder R read it
    # in when a file is there (an untitled script's title is kept as it is).
    # NULL for code with no file.
    srcfilePath <- function(srcfile) {
        if (!is.environment(srcfile)) return(NULL)
        name <- srcfile$filename
        if (!is.character(name) || length(name) != 1L || is.na(name) || !nzchar(name)) return(NULL)
        wd <- srcfile$wd
        if (!startsWith(name, "/") && is.character(wd) && length(wd) == 1L && !is.na(wd) && nzchar(wd)) {
            candidate <- file.path(wd, name)
            if (file.exists(candidate)) return(normalizePath(candidate, winslash = "/", mustWork = FALSE))
        }
        name
    }

    frameOf <- function(call, ref = attr(call, "srcref")) {
        file <- NULL
        line <- NULL
        if (!is.null(ref)) {
            file <- u(srcfilePath(attr(ref, "srcfile")))
            line <- u(as.integer(ref[[1L]]))
        }
        list(call = callText(call), file = file, line = line)
    }

    # The user's own frames: those above the kernel's evaluation of their code
    # and below the machinery that is handling the condition.
    userCalls <- function(calls) {
        base <- state$evalBase
        # evalTop is frame `base`; eval() adds two more.
        if (is.na(base) || length(calls) <= base + 2L) return(list())
        calls <- calls[(base + 3L):length(calls)]
        drop <- vapply(calls, function(call) {
            head <- if (is.call(call)) call[[1L]] else NULL
            identical(head, quote(.handleSimpleError)) || identical(head, quote(h))
        }, logical(1))
        if (any(drop)) calls <- calls[seq_len(which(drop)[1L] - 1L)]
        calls
    }

    evalTop <- function(expr) {
        # A script with breakpoints is sourced by the kernel, so that its
        # top-level lines stop too.
        script <- stoppingSource(expr)
        if (!is.null(script)) return(sourceStopping(script))
        state$evalBase <- sys.nframe()
        eval(expr, globalenv())
    }

    # One top-level expression of a script sourced with breakpoints; the
    # same frames as evalTop, so that tracebacks start at the user's code.
    evalStep <- function(expr) {
        state$evalBase <- sys.nframe()
        eval(expr, globalenv())
    }

    onError <- function(e) {
        calls <- userCalls(sys.calls())
        frames <- lapply(seq_along(calls), function(i) {
            ref <- attr(calls[[i]], "srcref")
            # The outermost call sits in the code itself, whose position the
            # parsed expression knows.
            if (is.null(ref) && i == 1L) ref <- state$topRef
            frameOf(calls[[i]], ref)
        })
        emit("error",
             text = u(conditionMessage(e)),
             call = callText(conditionCall(e)),
             # Outermost first, as the application reads a traceback.
             traceback = frames,
             parse = u(FALSE))
        # Browse the frame that failed, not the one of stop() itself.
        while (length(calls) > 0L && is.call(calls[[length(calls)]]) &&
               identical(calls[[length(calls)]][[1L]], quote(stop)))
            calls <- calls[-length(calls)]
        if (isTRUE(state$debugOnError) && length(calls) > 0L && interactive()) {
            target <- state$evalBase + 2L + length(calls)
            # Where in that frame R stopped: the place of the call it made,
            # reported as a breakpoint's stop is.
            all <- sys.calls()
            if (target < length(all)) {
                ref <- attr(all[[target + 1L]], "srcref")
                srcfile <- if (is.null(ref)) NULL else attr(ref, "srcfile")
                if (!is.null(srcfile) && nzchar(srcfile$filename))
                    cat("debug at ", srcfile$filename, "#", ref[[1L]], "\n", sep = "")
            }
            # The browser reports the call it skips to: the failing frame's,
            # not the eval() that opens it there.
            eval(substitute(browser(skipCalls = skip), list(skip = 2L + sys.nframe() - target)), sys.frame(target))
        }
    }

    onMessage <- function(m) {
        emit("message", text = u(conditionMessage(m)))
        invokeRestart("muffleMessage")
    }
    onWarning <- function(w) {
        emit("warning", text = u(conditionMessage(w)), call = callText(conditionCall(w)))
        invokeRestart("muffleWarning")
    }
    errorOutcome <- function(e) "error"
    interruptOutcome <- function(i) "interrupted"

    # "ok", "error" or "interrupted". The value of the code is let go before
    # the frame is left, so that a value just assigned can still be changed
    # in place (see the objects section).
    runOne <- function(expr) {
        assignment <- NULL
        tryCatch({
            assignment <- assignmentOf(expr)
            NULL
        }, error = returnNull)
        outcome <- tryCatch({
            withCallingHandlers({
                result <- withVisible(evalTop(expr))
                if (result$visible) printValue(result$value)
                result[1L] <- list(NULL)
                NULL
            }, message = onMessage, warning = onWarning, error = onError)
            "ok"
        }, error = errorOutcome, interrupt = interruptOutcome)
        if (outcome == "ok" && !is.null(assignment)) keepLineage(assignment)
        outcome
    }

    runCode <- function(code, file, line) {
        on.exit({
            state$evalBase <- NA_integer_
            state$topRef <- NULL
        })
        line <- suppressWarnings(as.integer(line))
        if (length(line) != 1L || is.na(line) || line < 1L) line <- 1L
        # Blank lines in front make R's source references count from `line`.
        padded <- paste0(strrep("\n", line - 1L), code)
        name <- if (is.null(file)) "" else as.character(file)
        exprs <- tryCatch(
            parse(text = padded, srcfile = srcfilecopy(name, strsplit(padded, "\n", fixed = TRUE)[[1L]]),
                  keep.source = TRUE),
            error = function(e) e,
            interrupt = function(i) i)
        if (inherits(exprs, "interrupt")) {
            emit("interrupted")
            return(invisible())
        }
        if (inherits(exprs, "error")) {
            emit("error", text = u(conditionMessage(exprs)), call = NULL, traceback = list(), parse = u(TRUE))
            emitState()
            emit("done", ok = u(FALSE))
            return(invisible())
        }
        outcome <- "ok"
        refs <- attr(exprs, "srcref")
        for (i in seq_along(exprs)) {
            state$topRef <- if (i <= length(refs)) refs[[i]] else NULL
            outcome <- runOne(exprs[[i]])
            if (outcome != "ok") break
        }
        tryCatch(reportPlots(), error = function(e) NULL, interrupt = function(i) NULL)
        tryCatch(emitState(), error = function(e) NULL)
        if (outcome == "interrupted") emit("interrupted")
        else emit("done", ok = u(outcome == "ok"))
        invisible()
    }

    # "started" tells the session that R is running the call, so that an
    # interrupt sent from now on reaches the code.
    vesk$exec <- function(id, code, file = NULL, line = 1L) {
        emit("started")
        runCode(code, file, line)
        invisible()
    }

    readFileText <- function(path) {
        text <- readChar(path, file.info(path)$size, useBytes = TRUE)
        Encoding(text) <- "UTF-8"
        text
    }

    # The file was made for this one call: it is read and removed.
    vesk$execFile <- function(id, path, file = NULL, line = 1L) {
        emit("started")
        code <- tryCatch(readFileText(path), error = function(e) e)
        unlink(path)
        if (inherits(code, "error")) {
            emit("error", text = u(paste("The code could not be read:", conditionMessage(code))),
                 call = NULL, traceback = list(), parse = u(FALSE))
            emit("done", ok = u(FALSE))
            return(invisible())
        }
        runCode(code, file, line)
        invisible()
    }

    # A call of our own too long for one input line, carried in a file.
    vesk$evalFile <- function(path) {
        code <- readFileText(path)
        unlink(path)
        eval(parse(text = code, keep.source = FALSE)[[1L]], globalenv())
        invisible()
    }

    # ---- Requests --------------------------------------------------------

    # Exactly one "response" per request, before R prompts again. Warnings
    # and messages are kept out of the console; errors become the reply's
    # "error" in R's own words.
    answer <- function(id, expr) {
        failure <- NULL
        result <- tryCatch(
            withCallingHandlers(expr,
                warning = function(w) invokeRestart("muffleWarning"),
                message = function(m) invokeRestart("muffleMessage")),
            error = function(e) {
                failure <<- conditionMessage(e)
                NULL
            })
        if (is.null(failure)) emit("response", id = u(id), result = result)
        else emit("response", id = u(id), error = u(failure))
        invisible()
    }

    # A request is a function of its arguments after the identifier.
    request <- function(name, fun) {
        vesk[[name]] <- function(id, ...) answer(id, fun(...))
    }

    captureRun <- function(code) {
        exprs <- parse(text = code, keep.source = FALSE)
        lines <- utils::capture.output(
            withCallingHandlers(
                for (expr in exprs) {
                    result <- withVisible(eval(expr, globalenv()))
                    if (result$visible) printValue(result$value)
                },
                message = function(m) {
                    cat(conditionMessage(m))
                    invokeRestart("muffleMessage")
                },
                warning = function(w) {
                    cat("Warning: ", conditionMessage(w), "\n", sep = "")
                    invokeRestart("muffleWarning")
                }))
        textOf(lines)
    }

    request("configure", function(mirror, digits, startup = "") {
        if (is.character(mirror) && length(mirror) == 1L && nzchar(mirror))
            options(repos = c(CRAN = mirror))
        digits <- suppressWarnings(as.integer(digits))
        if (length(digits) == 1L && !is.na(digits)) options(digits = max(1L, min(22L, digits)))
        output <- if (is.character(startup) && length(startup) == 1L && nzchar(startup)) captureRun(startup) else ""
        list(output = u(output))
    })

    request("setWidth", function(columns) {
        columns <- suppressWarnings(as.integer(columns))
        if (length(columns) == 1L && !is.na(columns)) options(width = max(10L, min(10000L, columns)))
        NULL
    })

    # The size of the next drawings; the capture device keeps the size it
    # was opened with, since a replay lays the page out again at any size.
    request("setPlotSize", function(width, height, scale) {
        state$plot <- list(width = drawingSize(width, state$plot$width, 8000),
                           height = drawingSize(height, state$plot$height, 8000),
                           scale = drawingSize(scale, state$plot$scale, 8))
        NULL
    })

    # The modern style: the theme's palette, the system's sans-serif font,
    # horizontal axis labels, an L-shaped box, filled points and quieter
    # axes. It is set when the capture device opens, so a user's par() and
    # colours given later always win; classic leaves R's defaults.
    request("setTheme", function(modern, accent, palette) {
        palette <- as.character(palette)
        palette <- palette[!is.na(palette) & grepl("^#[0-9A-Fa-f]{6}$", palette)]
        state$theme <- list(modern = isTRUE(modern), accent = as.character(accent), palette = palette)
        applyThemePalette()
        NULL
    })

    request("setDebugOnError", function(value) {
        state$debugOnError <- isTRUE(value)
        NULL
    })

    request("packages", function() {
        installed <- utils::installed.packages(fields = "Title")
        installed <- installed[!duplicated(installed[, "Package"]), , drop = FALSE]
        attached <- attachedPackages()
        loaded <- loadedNamespaces()
        lapply(seq_len(nrow(installed)), function(i) {
            name <- unname(installed[i, "Package"])
            title <- unname(installed[i, "Title"])
            list(name = u(name),
                 version = u(unname(installed[i, "Version"])),
                 library = u(unname(installed[i, "LibPath"])),
                 title = if (is.na(title)) NULL else u(gsub("\\s+", " ", title)),
                 priority = u(unname(installed[i, "Priority"])),
                 attached = u(name %in% attached),
                 loaded = u(name %in% loaded))
        })
    })

    # The repository's index; a repository that cannot be read is an error,
    # not an empty index.
    withRepositoryWarnings <- function(expr) {
        problem <- NULL
        value <- withCallingHandlers(expr, warning = function(w) {
            problem <<- conditionMessage(w)
            invokeRestart("muffleWarning")
        })
        list(value = value, problem = problem)
    }

    request("available", function() {
        got <- withRepositoryWarnings(utils::available.packages())
        if (nrow(got$value) == 0L && !is.null(got$problem)) stop(got$problem, call. = FALSE)
        list(names = unname(got$value[, "Package"]))
    })

    request("outdated", function() {
        got <- withRepositoryWarnings(utils::old.packages())
        old <- got$value
        if (is.null(old)) {
            if (!is.null(got$problem)) stop(got$problem, call. = FALSE)
            return(list())
        }
        lapply(seq_len(nrow(old)), function(i)
            list(name = u(unname(old[i, "Package"])),
                 available = u(unname(old[i, "ReposVer"])),
                 installed = u(unname(old[i, "Installed"])),
                 library = u(unname(old[i, "LibPath"]))))
    })

    # Whether a text is a plain reference to an object: a name, optionally
    # qualified by a package, then $, @ and [[ ]] accesses with constant keys.
    # Nothing that can call a function passes.
    reserved <- c("if", "else", "repeat", "while", "function", "for", "next", "break", "in",
                  "TRUE", "FALSE", "NULL", "Inf", "NaN", "NA", "NA_integer_", "NA_real_",
                  "NA_character_", "NA_complex_")
    isPlainReference <- function(text) {
        text <- gsub("^[[:space:]]+|[[:space:]]+$", "", text)
        if (!nzchar(text)) return(FALSE)
        ch <- strsplit(text, "")[[1L]]
        n <- length(ch)
        pos <- 1L
        at <- function(k = 0L) if (pos + k <= n) ch[[pos + k]] else ""
        isDigit <- function(c) nzchar(c) && grepl("^[0-9]$", c)
        isLetter <- function(c) nzchar(c) && grepl("^[[:alpha:]]$", c, perl = TRUE)
        space <- function() while (at() %in% c(" ", "\t")) pos <<- pos + 1L
        literal <- function(s) {
            k <- nchar(s)
            if (pos + k - 1L <= n && paste(ch[pos:(pos + k - 1L)], collapse = "") == s) {
                pos <<- pos + k
                TRUE
            } else FALSE
        }
        quoted <- function(q) {
            if (at() != q) return(FALSE)
            pos <<- pos + 1L
            start <- pos
            while (pos <= n && ch[[pos]] != q) pos <<- pos + if (ch[[pos]] == "\\") 2L else 1L
            if (pos > n) return(FALSE)
            pos <<- pos + 1L
            if (q == "`") pos - start > 1L else TRUE
        }
        name <- function() {
            if (at() == "`") return(quoted("`"))
            first <- at()
            if (!(isLetter(first) || first == ".")) return(FALSE)
            if (first == "." && isDigit(at(1L))) return(FALSE)
            start <- pos
            while (pos <= n && (isLetter(ch[[pos]]) || isDigit(ch[[pos]]) || ch[[pos]] %in% c("_", ".")))
                pos <<- pos + 1L
            !(paste(ch[start:(pos - 1L)], collapse = "") %in% reserved)
        }
        string <- function() quoted("\"") || quoted("'")
        number <- function() {
            digits <- 0L
            while (isDigit(at())) { pos <<- pos + 1L; digits <- digits + 1L }
            if (at() == ".") {
                pos <<- pos + 1L
                while (isDigit(at())) { pos <<- pos + 1L; digits <- digits + 1L }
            }
            if (digits == 0L) return(FALSE)
            if (at() %in% c("e", "E")) {
                pos <<- pos + 1L
                if (at() %in% c("+", "-")) pos <<- pos + 1L
                if (!isDigit(at())) return(FALSE)
                while (isDigit(at())) pos <<- pos + 1L
            }
            if (at() == "L") pos <<- pos + 1L
            TRUE
        }
        qualifier <- function() literal(":::") || literal("::")
        if (at() %in% c("\"", "'")) {
            if (!string()) return(FALSE)
            space()
            if (!qualifier()) return(FALSE)
            space()
            if (!(name() || string())) return(FALSE)
        } else {
            if (!name()) return(FALSE)
            mark <- pos
            space()
            if (qualifier()) {
                space()
                if (!(name() || string())) return(FALSE)
            } else {
                pos <- mark
            }
        }
        repeat {
            space()
            if (pos > n || at() == "#") return(TRUE)
            if (at() %in% c("$", "@")) {
                pos <- pos + 1L
                space()
                if (!(name() || string())) return(FALSE)
            } else if (literal("[[")) {
                repeat {
                    space()
                    if (!(string() || number())) return(FALSE)
                    space()
                    if (at() == ",") { pos <- pos + 1L; next }
                    break
                }
                if (!literal("]]")) return(FALSE)
            } else {
                return(FALSE)
            }
        }
    }
    vesk$isPlainReference <- isPlainReference

    # An object by its exact name in the global environment, else by a plain
    # reference; never an arbitrary expression.
    lookUp <- function(expr) {
        if (!is.character(expr) || length(expr) != 1L || is.na(expr))
            stop("The object must be named by a text.", call. = FALSE)
        if (exists(expr, envir = globalenv(), inherits = FALSE))
            return(get(expr, envir = globalenv(), inherits = FALSE))
        if (!isPlainReference(expr))
            stop(sprintf("\u201c%s\u201d is not an object name or a plain reference such as df, df$col, results[[\"model\"]] or stats::lm.", expr), call. = FALSE)
        eval(parse(text = expr, keep.source = FALSE)[[1L]], globalenv())
    }

    printed <- function(expr) {
        text <- tryCatch(textOf(utils::capture.output(expr)), error = function(e) "")
        capped(text)
    }

    request("inspect", function(expr) {
        x <- lookUp(expr)
        list(class = as.character(class(x)),
             str = u(printed(utils::str(x, max.level = 2L, list.len = 50L))),
             summaryText = u(printed(print(summary(x)))),
             head = u(if (is.data.frame(x) || is.matrix(x) || is.atomic(x) || is.list(x))
                          printed(print(utils::head(x))) else ""))
    })

    # Parses each region of the code on its own (R stops at a region's first
    # problem) and reports the problem with its line in the whole code. The
    # code arrives inline or, when long, in a UTF-8 file.
    request("parseCheck", function(code, starts, ends, file = NULL) {
        if (!is.null(file)) {
            file <- as.character(file)[1L]
            bytes <- readBin(file, "raw", n = max(0, file.info(file)$size, na.rm = TRUE))
            code <- rawToChar(bytes[bytes != as.raw(0L)])
        }
        code <- enc2utf8(as.character(code)[1L])
        Encoding(code) <- "UTF-8"
        # The editor's line breaks: LF, CR LF and a lone CR, which R's
        # parser would refuse.
        lines <- strsplit(code, "\r\n|\r|\n", perl = TRUE)[[1L]]
        starts <- suppressWarnings(as.integer(starts))
        ends <- suppressWarnings(as.integer(ends))
        count <- min(length(starts), length(ends))
        parseProblem <- function(region) tryCatch({
            suppressWarnings(parse(text = region, keep.source = FALSE, encoding = "UTF-8"))
            NULL
        }, error = function(e) strsplit(conditionMessage(e), "\n", fixed = TRUE)[[1L]][1L])
        issues <- list()
        for (i in seq_len(count)) {
            from <- starts[i]
            to <- ends[i]
            if (is.na(from) || is.na(to) || from < 1L || to < from) next
            region <- lines[from:to]
            region[is.na(region)] <- ""
            problem <- parseProblem(region)
            if (is.null(problem) || is.na(problem)) next
            located <- regmatches(problem, regexec("^<text>:([0-9]+):([0-9]+): (.*)$", problem))[[1L]]
            if (length(located) == 4L) {
                line <- from + as.integer(located[2L]) - 1L
                column <- as.integer(located[3L])
                message <- located[4L]
            } else {
                # Problems inside a string literal come without a position:
                # the line is the last of the shortest start of the region
                # that already fails the same way.
                low <- 1L
                high <- length(region)
                while (low < high) {
                    middle <- (low + high) %/% 2L
                    if (identical(parseProblem(region[seq_len(middle)]), problem)) high <- middle
                    else low <- middle + 1L
                }
                line <- from + high - 1L
                column <- 0L
                message <- problem
            }
            issues[[length(issues) + 1L]] <- list(line = u(line), column = u(column), message = u(message),
                                                  from = u(from), to = u(to))
        }
        issues
    })

    # ---- Debugger --------------------------------------------------------

    # Answers the raw line sent at a browser prompt with the call stack and
    # the variables of the frame being browsed.
    # The frames are in R's order: the outermost first, the one being
    # browsed last.
    vesk$debugState <- function() {
        env <- parent.frame()
        calls <- sys.calls()
        # A call made at the browser's prompt carries the place R is paused
        # at; a browser() stop prints no "debug at" line that would tell it.
        here <- attr(calls[[length(calls)]], "srcref")
        calls <- calls[-length(calls)]
        base <- state$evalBase
        if (!is.na(base) && length(calls) > base + 2L) calls <- calls[(base + 3L):length(calls)]
        else if (!is.na(base)) calls <- list()
        # Without the machinery that stopped R: a breakpoint's stop, or the
        # handling of an error and the stop() that raised it.
        machinery <- vapply(calls, function(call) {
            head <- if (is.call(call)) call[[1L]] else NULL
            identical(head, quote(.vesk$breakpointBrowse)) || identical(head, quote(.handleSimpleError)) ||
                identical(head, quote(h))
        }, logical(1))
        if (any(machinery)) calls <- calls[seq_len(which(machinery)[1L] - 1L)]
        while (length(calls) > 0L && is.call(calls[[length(calls)]]) &&
               identical(calls[[length(calls)]][[1L]], quote(stop)))
            calls <- calls[-length(calls)]
        # At a top-level stop the prompt's own bindings go to the global
        # environment, whose objects are the frame's.
        if (identical(env, state$topStops)) {
            keepTopBindings()
            env <- globalenv()
            calls <- list()
        }
        frames <- lapply(seq_along(calls), function(i) {
            ref <- attr(calls[[i]], "srcref")
            # The outermost call sits in the code itself.
            if (is.null(ref) && i == 1L) ref <- state$topRef
            frameOf(calls[[i]], ref)
        })
        file <- NULL
        line <- NULL
        if (!is.null(here)) {
            file <- u(srcfilePath(attr(here, "srcfile")))
            if (!is.null(file)) line <- u(as.integer(here[[1L]]))
        }
        emit("debug", calls = frames, vars = envObjects(env), file = file, line = line)
        invisible()
    }

    # ---- Editor services -------------------------------------------------

    # Completion comes from R's own engine in utils, the one R's console
    # uses. Like the console, it evaluates the object before "$" or "@" to
    # list its names and loads the namespace before "::".
    completionKind <- function(text, prefix, firstOfLibrary, insideQuotes) {
        if (insideQuotes) return("file")
        if (endsWith(text, "::")) return("namespace")
        if (firstOfLibrary) return("namespace")
        if (text %in% reserved) return("keyword")
        if (grepl("(\\$|@)$", prefix)) {
            owner <- if (isPlainReference(substr(prefix, 1L, nchar(prefix) - 1L)))
                lookUp(substr(prefix, 1L, nchar(prefix) - 1L)) else NULL
            kind <- if (is.data.frame(owner)) "column" else "variable"
            owner <- NULL
            return(kind)
        }
        name <- gsub("^`|`$", "", text)
        where <- if (grepl(":::?$", prefix)) asNamespace(sub(":::?$", "", prefix)) else globalenv()
        value <- get0(name, envir = where, inherits = TRUE)
        kind <- if (is.function(value)) "function"
                else if (is.data.frame(value)) "data"
                else if (!is.null(value)) "variable"
                else if (!is.null(prefix) && nzchar(prefix)) "other"
                else if (nzchar(system.file(package = name))) "namespace"
                else "other"
        value <- NULL
        kind
    }

    request("complete", function(line) {
        line <- enc2utf8(as.character(line)[1L])
        # Without package names `library(st` finds nothing.
        utils::rc.settings(ipck = TRUE)
        utils:::.assignLinebuffer(line)
        utils:::.assignEnd(nchar(line))
        token <- utils:::.guessTokenFromLine()
        utils:::.completeToken()
        found <- utils:::.retrieveCompletions()
        insideQuotes <- isTRUE(utils:::isInsideQuotes())
        fguess <- utils:::.CompletionEnv[["fguess"]]
        # The first argument of library() and its kin: package names.
        firstOfLibrary <- length(fguess) == 1L && fguess %in% c("library", "require", "requireNamespace") &&
            isTRUE(utils:::getIsFirstArg())
        # The editor replaces only the name after "$", "@", "::" or ":::";
        # with the whole token the list would close at the next letter.
        prefix <- if (insideQuotes) "" else sub("^(.*(\\$|@|::))[^$@:]*$", "\\1", token)
        if (identical(prefix, token) && !grepl("(\\$|@|::)$", token)) prefix <- ""
        items <- list()
        for (text in unique(found)) {
            if (is.na(text) || !nzchar(text)) next
            if (nzchar(prefix) && startsWith(text, prefix)) text <- substring(text, nchar(prefix) + 1L)
            if (endsWith(text, "=")) {
                name <- sub("\\s*=$", "", text)
                if (name == "...") next
                items[[length(items) + 1L]] <- list(text = u(paste0(name, " = ")), kind = u("argument"))
                next
            }
            items[[length(items) + 1L]] <-
                list(text = u(text), kind = u(completionKind(text, prefix, firstOfLibrary, insideQuotes)))
        }
        list(token = u(substring(token, nchar(prefix) + 1L)), items = items)
    })

    # A function named by a plain or backquoted name, or by pkg::f or
    # pkg:::f; the text is never evaluated.
    functionNamed <- function(name) {
        parts <- regmatches(name, regexec("^(?:([A-Za-z.][A-Za-z0-9._]*)(:::?))?(`[^`]+`|[A-Za-z.][A-Za-z0-9._]*)$",
                                          name, perl = TRUE))[[1L]]
        if (length(parts) != 4L) return(NULL)
        fun <- gsub("^`|`$", "", parts[4L])
        if (!nzchar(parts[2L])) return(get0(fun, envir = globalenv(), mode = "function"))
        ns <- asNamespace(parts[2L])
        if (parts[3L] == "::") {
            if (!(fun %in% getNamespaceExports(ns))) return(NULL)
            return(getExportedValue(ns, fun))
        }
        get0(fun, envir = ns, mode = "function", inherits = FALSE)
    }

    request("signature", function(name) {
        name <- gsub("^[[:space:]]+|[[:space:]]+$", "", enc2utf8(as.character(name)[1L]))
        text <- signatureText(name, functionNamed(name))
        if (is.null(text)) NULL else list(signature = u(text))
    })

    # Each installed package's own index of help topics: far quicker than
    # R's search database, which reads every package's help.
    request("helpTopics", function() {
        topics <- list()
        for (library in .libPaths()) {
            for (package in list.files(library)) {
                if (!is.null(topics[[package]])) next
                index <- file.path(library, package, "help", "AnIndex")
                if (!file.exists(index)) next
                read <- scan(index, what = list("", ""), sep = "\t", quote = "", quiet = TRUE,
                             fill = TRUE, comment.char = "", encoding = "UTF-8")
                topics[[package]] <- unique(read[[1L]][nzchar(read[[1L]])])
            }
        }
        topics
    })

    # Where help() looks first for a topic that several packages document:
    # the attached packages in search-path order, then base and recommended.
    request("helpSearchOrder", function() {
        attached <- sub("^package:", "", grep("^package:", search(), value = TRUE))
        high <- tryCatch(rownames(utils::installed.packages(priority = "high", fields = NULL)),
                         error = function(e) character())
        unique(c(attached, high))
    })

    # R's own help server answered in this R, without its port: the help
    # pane's pages. The query comes as the URL has it, encoded; R's search
    # form sends spaces as "+".
    helpQuery <- function(query) {
        if (is.null(query)) return(NULL)
        pieces <- strsplit(query, "&", fixed = TRUE)[[1L]]
        pieces <- pieces[nzchar(pieces)]
        decode <- function(text) utils::URLdecode(gsub("+", " ", text, fixed = TRUE))
        keys <- character(length(pieces))
        values <- character(length(pieces))
        for (i in seq_along(pieces)) {
            at <- regexpr("=", pieces[i], fixed = TRUE)
            if (at < 0L) {
                keys[i] <- decode(pieces[i])
            } else {
                keys[i] <- decode(substr(pieces[i], 1L, at - 1L))
                values[i] <- decode(substr(pieces[i], at + 1L, nchar(pieces[i])))
            }
        }
        stats::setNames(values, keys)
    }

    request("help", function(path, query = NULL) {
        reply <- NULL
        # Building a page may print or message ("Making 'packages.html'"),
        # which is not the console's.
        utils::capture.output(reply <- suppressMessages(tools:::httpd(path, helpQuery(query))))
        status <- reply[["status code"]]
        header <- reply[["header"]]
        answer <- list(status = u(if (is.null(status)) 200L else as.integer(status)[1L]))
        if (!is.null(header)) answer$header <- u(paste(header, collapse = "\n"))
        if (!is.null(reply[["content-type"]])) answer$contentType <- u(reply[["content-type"]][1L])
        if (!is.null(reply$file)) answer$file <- u(reply$file[1L])
        if (!is.null(reply$payload)) answer$payload <- u(paste(reply$payload, collapse = "\n"))
        answer
    })

    # A topic's help page as plain text; NULL when no page has it.
    request("helpText", function(topic, package = NULL) {
        found <- do.call(utils::help, list(topic = topic, package = package, help_type = "text"))
        paths <- as.character(found)
        if (!length(paths)) return(NULL)
        page <- utils:::.getHelpFile(paths[[1L]])
        text <- utils::capture.output(tools::Rd2txt(page, options = list(underline_titles = FALSE)))
        u(paste(text, collapse = "\n"))
    })

    # ---- Hover cards -----------------------------------------------------

    # What R knows about a name under the pointer. It runs while the user
    # works, so nothing here evaluates the token or the qualifier as code,
    # reads an active binding, or loads or attaches a package.

    squished <- function(text) gsub("^ +| +$", "", gsub("[[:space:]]+", " ", paste(text, collapse = " ")))

    # The text of an Rd element with its markup dropped.
    rdText <- function(x) {
        if (is.character(x)) return(paste(x, collapse = ""))
        if (is.list(x)) return(paste(vapply(x, rdText, ""), collapse = ""))
        ""
    }

    # The title, package and first paragraph of a topic's help page; NULL
    # without one. Only the help database is read.
    helpFacts <- function(topic, package = NULL) {
        found <- NULL
        tryCatch(found <- suppressWarnings(do.call(utils::help, list(topic = topic, package = package,
                                                                   help_type = "text"))),
                 error = returnNull)
        paths <- as.character(found)
        if (!length(paths)) return(NULL)
        rd <- NULL
        tryCatch(rd <- utils:::.getHelpFile(paths[[1L]]), error = returnNull)
        if (is.null(rd)) return(NULL)
        tags <- vapply(rd, function(e) as.character(attr(e, "Rd_tag"))[1L], "")
        description <- ""
        at <- which(tags == "\\description")
        if (length(at)) {
            paragraphs <- strsplit(rdText(rd[[at[1L]]]), "\n[[:space:]]*\n")[[1L]]
            paragraphs <- squished(paragraphs[grepl("[^[:space:]]", paragraphs)][1L])
            if (length(paragraphs) && !is.na(paragraphs)) description <- paragraphs
        }
        list(title = squished(tools:::.Rd_get_metadata(rd, "title")),
             package = basename(dirname(dirname(paths[[1L]]))),
             description = capped(description, 600L))
    }

    # name(arguments) as the signature request shows it.
    signatureText <- function(name, f) {
        f <- args(f)
        if (!is.function(f)) return(NULL)
        arguments <- formals(f)
        labels <- names(arguments)
        pieces <- character(length(arguments))
        for (i in seq_along(arguments)) {
            shown <- if (grepl("^[A-Za-z.][A-Za-z0-9._]*$", labels[i]) || labels[i] == "...") labels[i]
                     else paste0("`", labels[i], "`")
            pieces[i] <- if (is.symbol(arguments[[i]]) && !nzchar(as.character(arguments[[i]]))) shown
                         else paste0(shown, " = ", paste(deparse(arguments[[i]], width.cutoff = 500L), collapse = " "))
        }
        paste0(name, "(", paste(pieces, collapse = ", "), ")")
    }

    hoverSubtitle <- function(x) {
        first <- class(x)[1L]
        d <- dim(x)
        if (length(d)) paste(first, "\u00b7", paste(d, collapse = " \u00d7 "))
        else if (is.atomic(x) || is.list(x)) paste(first, "\u00b7", length(x))
        else first
    }

    # The printed head: 12 lines of at most 100 characters.
    hoverPreview <- function(x) {
        old <- options(width = 100L)
        on.exit(options(old))
        text <- printed(print(utils::head(x)))
        lines <- utils::head(strsplit(text, "\n", fixed = TRUE)[[1L]], 12L)
        long <- nchar(lines) > 100L
        lines[long] <- paste0(substr(lines[long], 1L, 99L), "\u2026")
        paste(lines, collapse = "\n")
    }

    objectCard <- function(name, x) {
        card <- list(kind = u("object"), title = u(name), subtitle = u(hoverSubtitle(x)))
        preview <- hoverPreview(x)
        if (nzchar(preview)) card$preview <- u(preview)
        summary <- ""
        tryCatch(summary <- summaryText(x), error = returnNull)
        if (nzchar(summary)) card$summary <- u(summary)
        card
    }

    functionCard <- function(name, f, package = NULL) {
        card <- list(kind = u("function"), title = u(name))
        signature <- NULL
        tryCatch(signature <- signatureText(name, f), error = returnNull)
        if (!is.null(signature)) card$signature <- u(signature)
        if (!is.null(package)) {
            card$subtitle <- u(paste0("{", package, "}"))
            card$package <- u(package)
            facts <- helpFacts(name, package)
            if (!is.null(facts)) {
                card$helpTitle <- u(facts$title)
                if (nzchar(facts$description)) card$description <- u(facts$description)
            }
        }
        card
    }

    topicCard <- function(name, facts) {
        card <- list(kind = u("topic"), title = u(name), subtitle = u(paste0("{", facts$package, "}")),
                     helpTitle = u(facts$title), package = u(facts$package))
        if (nzchar(facts$description)) card$description <- u(facts$description)
        card
    }

    packageOf <- function(f) {
        env <- environment(f)
        if (is.null(env)) return("base")
        name <- environmentName(env)
        if (nzchar(name) && name != "R_GlobalEnv") name else NULL
    }

    # A column longer than this is profiled on an evenly spaced sample of
    # 100,000 of its values; "n" and "missing" stay the whole column's,
    # the statistics, counts and histogram are the sample's.
    hoverSampleAbove <- 1e6

    columnCard <- function(name, col) {
        subtitle <- if (is.double(col) && !is.object(col)) "numeric"
                    else if (is.integer(col) && !is.object(col)) "integer"
                    else class(col)[1L]
        n <- NROW(col)
        sampled <- n > hoverSampleAbove && is.null(dim(col))
        profile <- profileOf(name, subtitle, if (sampled) col[seq.int(1L, n, length.out = 1e5)] else col)
        if (sampled) {
            profile$n <- u(n)
            if (!is.list(col) || inherits(col, "POSIXlt"))
                profile$missing <- u(if (anyNA(col)) sum(is.na(col)) else 0L)
        }
        list(kind = u("column"), title = u(name), subtitle = u(subtitle), profile = profile)
    }

    # The value a qualifier names, read without calling anything: names,
    # pkg::name of a loaded namespace, and $, @ and [[ ]] with constant
    # keys, taken apart without S3 or S4 dispatch. NULL when it names
    # nothing readable.
    hoverValue <- function(expr) {
        if (is.symbol(expr)) {
            # The global environment, then the search path (data sets).
            name <- as.character(expr)
            env <- globalenv()
            while (!identical(env, emptyenv())) {
                if (exists(name, envir = env, inherits = FALSE))
                    return(if (bindingIsActive(name, env)) NULL else get(name, envir = env, inherits = FALSE))
                env <- parent.env(env)
            }
            return(NULL)
        }
        if (!is.call(expr) || !is.symbol(expr[[1L]])) return(NULL)
        op <- as.character(expr[[1L]])
        key <- function(e) if (is.symbol(e)) as.character(e) else if (is.character(e) && length(e) == 1L) e
                           else if (is.numeric(e) && length(e) == 1L) e
        if (op %in% c("::", ":::")) {
            package <- as.character(expr[[2L]])
            name <- key(expr[[3L]])
            if (!is.character(name) || !isNamespaceLoaded(package)) return(NULL)
            ns <- asNamespace(package)
            if (op == "::" && !(name %in% getNamespaceExports(ns))) return(NULL)
            if (!exists(name, envir = ns, inherits = FALSE) || bindingIsActive(name, ns)) return(NULL)
            return(get(name, envir = ns, inherits = FALSE))
        }
        if (!(op %in% c("$", "@", "[[")) || length(expr) != 3L) return(NULL)
        owner <- hoverValue(expr[[2L]])
        k <- key(expr[[3L]])
        if (is.null(owner) || is.null(k)) return(NULL)
        if (op == "@") {
            if (!isS4(owner) || !is.character(k) || !(k %in% methods::slotNames(owner))) return(NULL)
            return(methods::slot(owner, k))
        }
        if (!is.list(owner) && !is.atomic(owner)) return(NULL)
        if (is.character(k) && !(k %in% names(owner))) return(NULL)
        if (is.numeric(k) && (k < 1 || k > length(owner))) return(NULL)
        .subset2(owner, k)
    }

    hoverQualified <- function(token, qualifier) {
        value <- NULL
        if (isPlainReference(qualifier)) {
            expr <- NULL
            tryCatch(expr <- parse(text = qualifier, keep.source = FALSE)[[1L]], error = returnNull)
            if (!is.null(expr)) value <- hoverValue(expr)
        }
        if (is.list(value) && token %in% names(value)) {
            col <- .subset2(value, token)
            value <- NULL
            return(columnCard(token, col))
        }
        value <- NULL
        if (!grepl("^[A-Za-z][A-Za-z0-9.]*$", qualifier) || !nzchar(system.file(package = qualifier)))
            return(NULL)
        if (isNamespaceLoaded(qualifier)) {
            ns <- asNamespace(qualifier)
            if (exists(token, envir = ns, inherits = FALSE) && !bindingIsActive(token, ns)) {
                f <- get(token, envir = ns, inherits = FALSE)
                if (is.function(f)) return(functionCard(token, f, qualifier))
            }
        }
        facts <- helpFacts(token, qualifier)
        if (is.null(facts)) NULL else topicCard(token, facts)
    }

    hoverOf <- function(token, qualifier = NULL) {
        token <- enc2utf8(as.character(token)[1L])
        if (is.na(token) || !nzchar(token)) return(NULL)
        if (!is.null(qualifier)) {
            qualifier <- gsub("^[[:space:]]+|[[:space:]]+$", "", enc2utf8(as.character(qualifier)[1L]))
            if (is.na(qualifier) || !nzchar(qualifier)) qualifier <- NULL
        }
        if (!is.null(qualifier)) return(hoverQualified(token, qualifier))
        # The global environment, also while the browser is in a frame.
        if (exists(token, envir = globalenv(), inherits = FALSE)) {
            if (bindingIsActive(token, globalenv()))
                return(list(kind = u("object"), title = u(token), subtitle = u("active binding")))
            x <- get(token, envir = globalenv(), inherits = FALSE)
            card <- if (is.function(x)) functionCard(token, x) else objectCard(token, x)
            x <- NULL
            # Where it came from and what was made of it; arrays even with
            # one name.
            card$from <- as.character(lineage[[token]])
            card$usedBy <- usedByOf(token)
            code <- madeBy[[token]]
            if (!is.null(code)) card$code <- u(code)
            return(card)
        }
        f <- get0(token, envir = globalenv(), mode = "function", inherits = TRUE)
        if (is.null(f)) {
            for (ns in loadedNamespaces()) {
                env <- asNamespace(ns)
                if (exists(token, envir = env, inherits = FALSE) && !bindingIsActive(token, env)) {
                    candidate <- get(token, envir = env, inherits = FALSE)
                    if (is.function(candidate)) {
                        f <- candidate
                        break
                    }
                }
            }
        }
        if (!is.null(f)) return(functionCard(token, f, packageOf(f)))
        if (grepl("^[A-Za-z][A-Za-z0-9.]*$", token) && nzchar(system.file(package = token))) {
            described <- utils::packageDescription(token, fields = c("Version", "Title"))
            card <- list(kind = u("package"), title = u(token))
            if (is.list(described)) {
                if (!is.null(described$Version)) card$subtitle <- u(described$Version)
                if (!is.null(described$Title)) card$description <- u(squished(described$Title))
            }
            return(card)
        }
        facts <- helpFacts(token)
        if (is.null(facts)) NULL else topicCard(token, facts)
    }

    request("hover", hoverOf)

    # Where a function of the global environment was read from: the file
    # its source reference names and the line it starts on. NULL for code
    # typed at the console, for what is not a function and for names that
    # are not bound there (an active binding is not run).
    request("definition", function(token) {
        token <- enc2utf8(as.character(token)[1L])
        if (is.na(token) || !nzchar(token) || !exists(token, envir = globalenv(), inherits = FALSE) ||
            bindingIsActive(token, globalenv()))
            return(NULL)
        f <- get(token, envir = globalenv(), inherits = FALSE)
        ref <- if (is.function(f)) attr(f, "srcref") else NULL
        f <- NULL
        if (!inherits(ref, "srcref")) return(NULL)
        file <- srcfilePath(attr(ref, "srcfile"))
        if (is.null(file)) return(NULL)
        list(file = u(file), line = u(as.integer(ref[[1L]])))
    })

    # ---- Breakpoints -----------------------------------------------------

    # Breakpoints become traces of the functions of the global environment
    # whose source is the file. R 4.2 keeps one trace per function (a second
    # trace() replaces the first, and trace(at =) gives every step the same
    # tracer), so each function is traced once with a stop of its own in
    # front of each breakpoint's step, re-traced when a line goes and
    # untraced when none is left. Sourcing the file again defines the
    # functions anew without traces; the kernel arms them as the source
    # defines them, and the editor then sends the set again.
    breakpointSets <- new.env(parent = emptyenv())
    # The path of each set as the editor sent it, by normalised path.
    breakpointPaths <- new.env(parent = emptyenv())

    # A breakpoint's browser prints only "Called from: …", so the location
    # comes first, with the path exactly as the editor sent it. The value
    # chooses the step's own expression in the stop's switch().
    vesk$breakpointHit <- function(path, line) {
        cat("debug at ", path, "#", line, "\n", sep = "")
        1L
    }

    # The browser of a stop, in the frame of the step. Its "n" marks that
    # frame as stepping and the caller of eval() too, so neither this
    # function nor breakpointHit has a `{` body that the step would walk.
    vesk$breakpointBrowse <- function(env = parent.frame())
        if (identical(env, globalenv())) topBrowse() else eval(quote(browser(skipCalls = 3L)), env)

    # At the top level the browser runs in an environment of its own over
    # the global one: stepping marks the environment it browses, and a mark
    # on the global environment would stop every later loop of the console.
    # The stops' bindings are handed on to the global environment.
    topStopsEnv <- function() {
        if (is.null(state$topStops))
            state$topStops <- new.env(parent = new.env(parent = globalenv()))
        state$topStops
    }
    # The browser's "Called from:" names the Source that runs the script
    # rather than this function: the frame it reports is a stand-in called
    # by the Source's own call.
    topBrowse <- function() {
        call <- if (is.call(state$sourceCall)) state$sourceCall else quote(source())
        standIn <- function(...) eval(quote(browser(skipCalls = 2L)), topStopsEnv())
        call[[1L]] <- as.name("source")
        eval(call, list2env(list(source = standIn), parent = emptyenv()))
    }
    keepTopBindings <- function() {
        env <- state$topStops
        if (is.null(env)) return(invisible())
        for (name in ls(env, all.names = TRUE)) {
            assign(name, get(name, envir = env, inherits = FALSE), envir = globalenv())
            rm(list = name, envir = env)
        }
        invisible()
    }

    # A top-level line reached while stepping: the probe's `{` browses only
    # while the stops' environment is marked, showing the line's text.
    registerS3method("print", "veskStep", function(x, ...) {
        cat(x[[1L]], "\n", sep = "")
        invisible(x)
    }, envir = baseenv())
    # Forced as a promise, the probe runs in the stops' environment with no
    # context of its own: R counts an eval() context whose environment is
    # marked as one more browser level, and the level would rise at a step.
    probeIn <- function(probe, env) {
        holder <- new.env(parent = emptyenv())
        do.call(delayedAssign, list("step", probe, env, holder))
        get("step", envir = holder, inherits = FALSE)
    }
    probeStep <- function(ref) {
        probe <- call("{", structure(list(paste(as.character(ref), collapse = "\n")), class = "veskStep"))
        attr(probe, "srcref") <- list(ref, ref)
        probeIn(probe, topStopsEnv())
        keepTopBindings()
    }

    # The global functions as they are without traces, for finding lines.
    untracedFunctions <- function() {
        env <- new.env(parent = emptyenv())
        for (name in as.character(utils::lsf.str(globalenv(), all.names = TRUE))) {
            fn <- get(name, envir = globalenv(), inherits = FALSE)
            if (methods::is(fn, "functionWithTrace")) fn <- fn@original
            assign(name, fn, envir = env)
        }
        env
    }

    # The step of each line, per function: list(name = list(list(at, line)…)).
    breakpointSteps <- function(path, lines, env) {
        steps <- list()
        for (line in lines) {
            for (location in utils::findLineNum(path, line, nameonly = FALSE, envir = env, lastenv = env)) {
                name <- location$name
                known <- steps[[name]]
                # Two lines of one statement stop once, at its first line.
                if (any(vapply(known, function(s) identical(s$at, location$at), logical(1)))) next
                steps[[name]] <- c(known, list(list(at = location$at, line = line)))
            }
        }
        steps
    }

    # A stop in front of each step, the deepest steps first so that
    # wrapping one never moves another. The step stays where it was in its
    # `{`, so that "n" at the stop runs it and moves on to the next line.
    armCode <- function(code, path, steps) {
        depth <- vapply(steps, function(s) length(s$at), integer(1))
        for (step in steps[order(-depth)]) {
            hit <- call("+", as.call(list(quote(.vesk$breakpointHit), path, as.integer(step$line))),
                        quote(length(.vesk$breakpointBrowse())))
            code[[step$at]] <- as.call(list(as.name("switch"), hit, code[[step$at]]))
        }
        code
    }
    isStop <- function(e) is.call(e) && identical(e[[1L]], quote(switch)) && length(e) == 3L &&
        is.call(e[[2L]]) && identical(e[[2L]][[1L]], quote(`+`)) && is.call(e[[2L]][[2L]]) &&
        identical(e[[2L]][[2L]][[1L]], quote(.vesk$breakpointHit))
    disarmCode <- function(e) {
        if (!is.call(e)) return(e)
        if (isStop(e)) return(disarmCode(e[[3L]]))
        for (i in seq_along(e))
            if (is.call(e[[i]])) e[[i]] <- disarmCode(e[[i]])
        e
    }
    hasStops <- function(e) {
        if (!is.call(e)) return(FALSE)
        if (isStop(e)) return(TRUE)
        for (i in seq_along(e))
            if (is.call(e[[i]]) && hasStops(e[[i]])) return(TRUE)
        FALSE
    }

    # Used by trace() as its editor.
    breakpointEditor <- function(path, steps) function(name, file, title) {
        def <- name
        body(def) <- armCode(body(def), path, steps)
        def
    }

    # Traces the global functions of the script with its breakpoints;
    # `clear` holds lines just removed. The names of the functions that stop.
    armScript <- function(key, lines, clear = integer(0)) {
        path <- get0(key, envir = breakpointPaths, inherits = FALSE, ifnotfound = key)
        previous <- if (exists(key, envir = breakpointSets, inherits = FALSE)) get(key, envir = breakpointSets) else integer(0)
        if (length(lines)) assign(key, lines, envir = breakpointSets)
        else if (length(previous)) rm(list = key, envir = breakpointSets)
        env <- untracedFunctions()
        steps <- breakpointSteps(key, lines, env)
        touched <- unique(c(names(steps), names(breakpointSteps(key, setdiff(c(previous, clear), lines), env))))
        for (name in touched) {
            where <- globalenv()
            if (methods::is(get(name, envir = where, inherits = FALSE), "functionWithTrace"))
                suppressMessages(untrace(name, where = where))
            if (!is.null(steps[[name]]))
                suppressMessages(trace(name, edit = breakpointEditor(path, steps[[name]]), where = where,
                                       print = FALSE))
        }
        as.character(names(steps))
    }

    # Lines are 1-based; `clear` holds the lines just removed. Answers with
    # the names of the functions that now stop.
    request("setBreakpoints", function(path, lines, clear = integer(0)) {
        if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path))
            stop("The script must be named by its path.", call. = FALSE)
        key <- normalizePath(path, mustWork = FALSE)
        clean <- function(v) sort(unique(suppressWarnings(as.integer(v))[!is.na(suppressWarnings(as.integer(v)))]))
        if (length(clean(lines))) assign(key, path, envir = breakpointPaths)
        armScript(key, clean(lines), clean(clear))
    })

    # A plain source() of a script that has breakpoints: file and encoding
    # only, as written, with R's own source() the one called.
    stoppingSource <- function(expr) {
        if (!length(ls(breakpointSets)) || !is.call(expr) || !identical(expr[[1L]], quote(source)))
            return(NULL)
        if (!identical(get0("source", envir = globalenv(), mode = "function"), base::source)) return(NULL)
        call <- tryCatch(match.call(base::source, expr), error = returnNull)
        if (is.null(call)) return(NULL)
        args <- as.list(call)[-1L]
        if (!all(names(args) %in% c("file", "encoding"))) return(NULL)
        file <- args$file
        encoding <- if (is.null(args$encoding)) "unknown" else args$encoding
        if (!is.character(file) || length(file) != 1L || is.na(file) || !is.character(encoding) ||
            length(encoding) != 1L)
            return(NULL)
        key <- normalizePath(file, mustWork = FALSE)
        lines <- get0(key, envir = breakpointSets, inherits = FALSE)
        if (!length(lines) || !file.exists(key)) return(NULL)
        list(file = file, key = key, encoding = encoding, lines = lines, call = expr,
             path = get0(key, envir = breakpointPaths, inherits = FALSE, ifnotfound = file))
    }

    # Sources the script one top-level expression at a time, as source()
    # does: a breakpoint on an expression's first line stops before it, one
    # further in stops in the code the expression runs or the function it
    # defines. After a stop, "n" moves from line to line at the top level.
    sourceStopping <- function(script) {
        connection <- file(script$key, encoding = if (identical(script$encoding, "unknown")) "" else script$encoding)
        text <- tryCatch(readLines(connection, warn = FALSE), finally = close(connection))
        srcfile <- srcfilecopy(script$path, text, file.mtime(script$key), isFile = TRUE)
        exprs <- parse(text = text, srcfile = srcfile, keep.source = TRUE)
        refs <- attr(exprs, "srcref")
        state$sourceCall <- script$call
        on.exit({
            state$topStops <- NULL
            state$sourceCall <- NULL
            # The stops written into the functions become their traces.
            for (name in as.character(utils::lsf.str(globalenv(), all.names = TRUE))) {
                fn <- get(name, envir = globalenv(), inherits = FALSE)
                if (!methods::is(fn, "functionWithTrace") && hasStops(body(fn))) {
                    ref <- attr(fn, "srcref")
                    body(fn) <- disarmCode(body(fn))
                    attr(fn, "srcref") <- ref
                    assign(name, fn, envir = globalenv())
                }
            }
            lines <- get0(script$key, envir = breakpointSets, inherits = FALSE)
            if (length(lines)) tryCatch(armScript(script$key, lines), error = returnNull)
        })
        for (i in seq_along(exprs)) {
            expr <- exprs[[i]]
            ref <- refs[[i]]
            first <- ref[[1L]]
            inside <- script$lines[script$lines > first & script$lines <= ref[[3L]]]
            if (length(inside)) {
                scratch <- function() NULL
                body(scratch) <- expr
                attr(scratch, "srcref") <- ref
                env <- new.env(parent = emptyenv())
                assign("scratch", scratch, envir = env)
                steps <- breakpointSteps(script$key, inside, env)$scratch
                if (length(steps)) expr <- armCode(expr, script$path, steps)
            }
            if (first %in% script$lines) {
                .vesk$breakpointHit(script$path, first)
                topBrowse()
                keepTopBindings()
            } else {
                probeStep(ref)
            }
            state$topRef <- ref
            evalStep(expr)
        }
        invisible()
    }

    # ---- Data views ------------------------------------------------------

    # What a data view keeps between requests, per expression text: the
    # value, the row orders, filter results and arrangements made from it,
    # and its column profiles. All of it is reused while the expression's
    # value stays identical(), which is immediate for an unchanged object:
    # every state event reloads each open view, and sorting or profiling
    # ten million rows again each time would stall the console.
    dataViews <- new.env(parent = emptyenv())
    state$dataViews <- dataViews

    snapshotKey <- function(expr) {
        key <- regmatches(expr, regexec("^\\.vesk\\$views\\[\\[\"(view[0-9]+)\"\\]\\]$", expr))[[1L]]
        if (length(key) == 2L) key[2L]
    }

    # A name is looked up in the global environment only: a data frame that
    # is gone must not turn into a function of the same name from a package.
    # A View() snapshot is read from where View() kept it, never evaluated.
    dataValue <- function(expr) {
        if (!is.character(expr) || length(expr) != 1L || is.na(expr))
            stop("The data expression must be a text.", call. = FALSE)
        if (exists(expr, envir = globalenv(), inherits = FALSE))
            return(get(expr, envir = globalenv(), inherits = FALSE))
        key <- snapshotKey(expr)
        if (!is.null(key)) {
            if (!exists(key, envir = vesk$views, inherits = FALSE))
                stop("The data that View() showed here is gone: R has started again since.", call. = FALSE)
            return(get(key, envir = vesk$views, inherits = FALSE))
        }
        exprs <- parse(text = expr, keep.source = FALSE)
        if (length(exprs) != 1L) stop("The data expression must be one R expression.", call. = FALSE)
        if (is.name(exprs[[1L]])) {
            name <- as.character(exprs[[1L]])
            if (!exists(name, envir = globalenv(), inherits = FALSE))
                stop(sprintf("There is no \u201c%s\u201d in the global environment.", name), call. = FALSE)
            return(get(name, envir = globalenv(), inherits = FALSE))
        }
        eval(exprs[[1L]], globalenv())
    }

    # What the user passed, as they wrote it: a View() snapshot's own text.
    dataLabel <- function(expr) {
        key <- snapshotKey(expr)
        if (!is.null(key) && exists(key, envir = state$viewLabels, inherits = FALSE))
            return(get(key, envir = state$viewLabels, inherits = FALSE))
        expr
    }

    # A most-recently-used list of at most `limit` entries.
    remember <- function(entries, key, value, limit) {
        entries[[key]] <- NULL
        entries <- c(stats::setNames(list(value), key), entries)
        entries[seq_len(min(limit, length(entries)))]
    }
    recall <- function(entries, key) if (key %in% names(entries)) entries[[key]] else NULL

    typeName <- function(x) {
        if (is.object(x)) return(class(x)[1L])
        switch(typeof(x), double = "numeric", closure = , builtin = , special = "function", typeof(x))
    }

    # The columns of a value as a table: their names and R types, the row
    # count, real row names, and access to a whole column or a slice of it.
    asTable <- function(x) {
        whole <- function(j) .subset2(x, j)
        slice <- function(j, rows) {
            col <- .subset2(x, j)
            if (length(dim(col)) == 2L) col[rows, , drop = FALSE] else col[rows]
        }
        if (is.data.frame(x)) {
            n <- .row_names_info(x, 2L)
            names <- names(x)
            # Negative: R's automatic 1, 2, …; those are no names of their own.
            rowNames <- if (.row_names_info(x, 1L) > 0L) function(rows) as.character(attr(x, "row.names")[rows])
            types <- vapply(seq_along(x), function(j) typeName(.subset2(x, j)), "")
        } else if (is.matrix(x)) {
            n <- nrow(x)
            names <- colnames(x)
            if (is.null(names)) names <- paste0("V", seq_len(ncol(x)))
            whole <- function(j) x[, j]
            slice <- function(j, rows) x[rows, j]
            rowNames <- if (!is.null(rownames(x))) function(rows) rownames(x)[rows]
            type <- typeName(unclass(x)[0L, 0L])
            types <- rep(if (is.factor(x)) "factor" else type, ncol(x))
        } else if (is.atomic(x) || is.factor(x) || (is.list(x) && !is.object(x))) {
            # A one-dimensional table or an array: its values in order.
            if (is.atomic(x) && !is.null(dim(x))) {
                labels <- names(x)
                x <- as.vector(x)
                names(x) <- labels
            }
            if (is.list(x) && length(x) > 0L && all(vapply(x, function(e) is.atomic(e) && is.null(dim(e)), NA)) &&
                length(unique(lengths(x))) == 1L) {
                n <- length(x[[1L]])
                names <- names(x)
                if (is.null(names)) names <- paste0("V", seq_along(x))
                rowNames <- NULL
                types <- vapply(x, typeName, "", USE.NAMES = FALSE)
            } else {
                n <- length(x)
                names <- "value"
                whole <- function(j) x
                slice <- function(j, rows) x[rows]
                rowNames <- if (!is.null(names(x))) function(rows) names(x)[rows]
                types <- if (is.list(x)) "list" else typeName(x)
            }
        } else {
            stop(sprintf("An object of class \u201c%s\u201d can\u2019t be shown as a table.", class(x)[1L]),
                 call. = FALSE)
        }
        names[is.na(names)] <- "NA"
        plain <- types %in% c("numeric", "integer", "logical", "Date", "POSIXct", "complex")
        list(n = as.numeric(n), names = as.character(names), types = types, plain = plain, rowNames = rowNames,
             whole = whole, slice = slice)
    }

    # Doubles with the fewest digits that read back as the same number.
    doubleTexts <- function(v) {
        # sprintf writes only numbers, NA, NaN and Inf, which read back
        # without a warning.
        out <- sprintf("%.15g", v)
        redo <- which(as.numeric(out) != v)
        if (length(redo)) {
            longer <- sprintf("%.16g", v[redo])
            inexact <- which(as.numeric(longer) != v[redo])
            longer[inexact] <- sprintf("%.17g", v[redo][inexact])
            out[redo] <- longer
        }
        out[is.na(v) & !is.nan(v)] <- NA_character_
        out
    }

    # Doubles as R prints them: getOption("digits") significant digits,
    # the values formatted together, so their decimals line up.
    shownDoubles <- function(v) {
        finite <- is.finite(v)
        if (!any(finite)) return(doubleTexts(v))
        info <- format.info(v[finite], digits = getOption("digits"))
        out <- sprintf(paste0("%.", info[2L], if (info[3L] == 0L) "f" else "e"), v)
        if (!all(finite)) out[!finite] <- doubleTexts(v[!finite])
        out
    }

    # The cell texts of one page of a column: doubles as R shows them, each
    # page's own rows together (a page of the grid is a screen of R's
    # print), or each with all its digits when `exact`.
    pageTexts <- function(v, positions, exact) {
        if (exact || !is.double(v) || is.object(v) || length(dim(v)) == 2L) return(cellTexts(v))
        out <- character(length(v))
        block <- (positions - 1) %/% pageRows
        for (b in unique(block)) {
            at <- which(block == b)
            out[at] <- shownDoubles(v[at])
        }
        out[is.na(v) & !is.nan(v)] <- NA_character_
        out
    }
    pageRows <- 200

    # Date-times with their time always, to the second or finer where the
    # value has a fraction; format() of a whole vector would drop the time
    # when every value is at midnight.
    dateTimeTexts <- function(v) {
        v <- as.POSIXct(v)
        out <- format(v, "%Y-%m-%d %H:%M:%S")
        secs <- unclass(v)
        fraction <- which(is.finite(secs) & secs != floor(secs))
        if (length(fraction)) out[fraction] <- sub("0+$", "", format(v[fraction], "%Y-%m-%d %H:%M:%OS6"))
        out[is.na(v)] <- NA_character_
        out
    }

    listCellText <- function(e) {
        if (is.null(e)) return("NULL")
        if ((is.atomic(e) || is.factor(e)) && is.null(dim(e))) {
            shown <- cellTexts(utils::head(e, 50L))
            shown[is.na(shown)] <- "NA"
            text <- paste(shown, collapse = ", ")
            return(if (length(e) > 50L) paste0(text, ", \u2026") else text)
        }
        d <- dim(e)
        paste0("<", class(e)[1L], if (!is.null(d)) paste0(" [", paste(d, collapse = " \u00d7 "), "]")
               else paste0(" [", length(e), "]"), ">")
    }

    # The text of each cell, NA where R has NA. Every element is written on
    # its own, so a cell reads the same whichever page fetched it.
    cellTexts <- function(v) {
        if (length(dim(v)) == 2L) {
            parts <- lapply(seq_len(ncol(v)), function(j) {
                t <- cellTexts(if (is.data.frame(v)) v[[j]] else v[, j])
                t[is.na(t)] <- "NA"
                t
            })
            if (!length(parts)) return(rep("", NROW(v)))
            return(do.call(paste, c(parts, sep = ", ")))
        }
        if (is.factor(v)) return(as.character(v))
        if (inherits(v, "Date")) {
            out <- format(v, "%Y-%m-%d")
            out[is.na(v)] <- NA_character_
            return(out)
        }
        if (inherits(v, c("POSIXct", "POSIXlt"))) return(dateTimeTexts(v))
        if (is.list(v)) {
            if (!length(v)) return(character())
            out <- vapply(v, listCellText, "", USE.NAMES = FALSE)
            missing <- vapply(v, function(e) length(e) == 1L && is.atomic(e) && is.na(e), NA)
            out[missing] <- NA_character_
            return(out)
        }
        if (is.object(v)) {
            missing <- tryCatch(as.logical(is.na(v)), error = function(e) rep(FALSE, length(v)))
            out <- vapply(seq_along(v), function(i)
                tryCatch(paste(format(v[i]), collapse = " "), error = function(e) "?"), "")
            out[!is.na(missing) & missing] <- NA_character_
            return(out)
        }
        if (is.double(v)) return(doubleTexts(v))
        if (is.logical(v)) return(c("FALSE", "TRUE")[v + 1L])
        if (is.character(v)) return(v)
        out <- as.character(v)
        out[is.na(v)] <- NA_character_
        out
    }

    lowerText <- function(texts) {
        texts <- enc2utf8(as.character(texts))
        tryCatch(tolower(texts), error = function(e) tolower(iconv(texts, "UTF-8", "UTF-8", sub = "?")))
    }

    # Whether lower-cased `filter` can occur in a cell text of the column;
    # numbers and logicals are turned into text only when it can.
    filterHits <- function(col, filter) {
        n <- NROW(col)
        inText <- function(texts) {
            hit <- grepl(filter, lowerText(texts), fixed = TRUE, useBytes = TRUE)
            hit & !is.na(texts)
        }
        # The distinct values are matched once and the rows look them up.
        viaUnique <- function(values, texts) {
            distinct <- unique(values)
            inText(texts(distinct))[match(values, distinct)]
        }
        if (is.factor(col)) {
            hit <- inText(levels(col))[as.integer(col)]
        } else if (inherits(col, c("Date", "POSIXct"))) {
            # A date's text holds digits and dashes, a time's also colons,
            # a space and a decimal point: other text is never in them.
            if (grepl(if (inherits(col, "Date")) "[^-0-9]" else "[^-0-9: .]", filter)) return(NULL)
            hit <- viaUnique(unclass(col), function(u) cellTexts(structure(u, class = class(col),
                                                                           tzone = attr(col, "tzone"))))
        } else if (is.character(col)) {
            hit <- viaUnique(col, identity)
        } else if (is.logical(col) && !is.object(col)) {
            yes <- grepl(filter, "true", fixed = TRUE)
            no <- grepl(filter, "false", fixed = TRUE)
            if (!yes && !no) return(NULL)
            hit <- (col & yes) | (!col & no)
        } else if (is.integer(col) && !is.object(col)) {
            if (!grepl("^-?[0-9]*$", filter)) return(NULL)
            hit <- viaUnique(col, cellTexts)
        } else if (is.double(col) && !is.object(col)) {
            if (!grepl("^[-+.0-9e]*$", filter) && !grepl(filter, "-inf", fixed = TRUE) &&
                !grepl(filter, "nan", fixed = TRUE)) return(NULL)
            hit <- doubleHits(col, filter)
        } else if (inherits(col, "POSIXlt")) {
            hit <- inText(cellTexts(col))
        } else if (is.object(col) && is.null(dim(col)) && !is.list(col)) {
            hit <- viaUnique(col, cellTexts)
        } else {
            hit <- inText(cellTexts(col))
        }
        hit[is.na(hit)] <- FALSE
        if (length(hit) != n) return(NULL)
        hit
    }

    # Which doubles show `filter` in their text, R's significant digits each
    # on its own. Only values whose text can hold it are formatted: an "e"
    # is only in a power of ten, a "." only in a fraction or a power of ten,
    # a "-" only in a negative number or a negative power.
    doubleHits <- function(col, filter) {
        digits <- getOption("digits")
        hit <- logical(length(col))
        if (grepl(filter, "-inf", fixed = TRUE) || grepl(filter, "nan", fixed = TRUE)) {
            special <- which(is.infinite(col) | is.nan(col))
            if (length(special))
                hit[special] <- grepl(filter, tolower(as.character(col[special])), fixed = TRUE)
        }
        if (!grepl("^[-+.0-9e]*$", filter)) return(hit)
        magnitude <- abs(col)
        power <- is.finite(col) & col != 0 & (magnitude < 1e-4 | magnitude >= 10^digits)
        candidate <- is.finite(col)
        if (grepl("e", filter, fixed = TRUE) || grepl("+", filter, fixed = TRUE)) candidate <- candidate & power
        if (grepl(".", filter, fixed = TRUE)) candidate <- candidate & (power | col != trunc(col))
        if (grepl("-", filter, fixed = TRUE)) candidate <- candidate & (col < 0 | (power & magnitude < 1))
        at <- which(candidate)
        if (length(at))
            hit[at] <- grepl(filter, sprintf(paste0("%.", digits, "g"), col[at]), fixed = TRUE, useBytes = TRUE)
        hit
    }

    filteredRows <- function(entry, filter) {
        got <- recall(entry$filters, filter)
        if (!is.null(got)) return(got)
        tbl <- entry$table
        lowered <- lowerText(filter)
        keep <- logical(tbl$n)
        for (j in seq_along(tbl$names)) {
            hit <- filterHits(tbl$whole(j), lowered)
            if (!is.null(hit)) keep <- keep | hit
        }
        rows <- which(keep)
        entry$filters <- remember(entry$filters, filter, rows, 2L)
        rows
    }

    # Ascending or descending, ties in data order, NA last; text in byte
    # order (radix: the collating order took minutes on ten million strings).
    orderOf <- function(col, desc) {
        sortable <- function(v) order(v, decreasing = desc, na.last = TRUE, method = "radix")
        if (length(dim(col)) == 2L || (is.list(col) && !inherits(col, "POSIXlt")))
            return(sortable(cellTexts(col)))
        tryCatch(sortable(col), error = function(e) sortable(cellTexts(col)))
    }

    fullOrder <- function(entry, sort, desc) {
        key <- paste(sort, desc)
        got <- recall(entry$orders, key)
        if (is.null(got)) {
            got <- orderOf(entry$table$whole(sort), desc)
            entry$orders <- remember(entry$orders, key, got, 2L)
        }
        got
    }

    # The rows of one arrangement in view order, or NULL for all rows in
    # data order.
    arrangedRows <- function(entry, sort, desc, filter) {
        key <- paste(sort, desc, filter, sep = "\r")
        if (key %in% names(entry$arrangements)) return(entry$arrangements[[key]])
        rows <- if (nzchar(filter)) filteredRows(entry, filter)
        if (!is.null(sort)) {
            known <- recall(entry$orders, paste(sort, desc))
            if (is.null(rows)) {
                rows <- fullOrder(entry, sort, desc)
            } else if (!is.null(known)) {
                keep <- logical(entry$table$n)
                keep[rows] <- TRUE
                rows <- known[keep[known]]
            } else {
                rows <- rows[orderOf(entry$table$slice(sort, rows), desc)]
            }
        }
        entry$arrangements <- remember(entry$arrangements, key, rows, 3L)
        rows
    }

    # `reference`: the expression is only looked up, as inspect does, never
    # evaluated as code.
    viewEntry <- function(expr, reference = FALSE) {
        value <- tryCatch(if (reference) lookUp(expr) else dataValue(expr), error = function(e) {
            # Data that is gone lets go of what was kept for it.
            if (is.character(expr) && length(expr) == 1L && !is.na(expr) &&
                exists(expr, envir = dataViews, inherits = FALSE))
                rm(list = expr, envir = dataViews)
            stop(e)
        })
        entry <- if (exists(expr, envir = dataViews, inherits = FALSE)) get(expr, envir = dataViews)
        if (!is.null(entry) && identical(entry$value, value)) return(entry)
        # What was kept for older data goes first, also when the new data
        # cannot be shown.
        if (!is.null(entry)) rm(list = expr, envir = dataViews)
        if (is.null(value)) {
            label <- dataLabel(expr)
            stop(if (identical(label, "NULL")) "NULL can\u2019t be shown as a table." else
                 sprintf("\u201c%s\u201d is NULL: there is no data to show.", label), call. = FALSE)
        }
        entry <- new.env(parent = emptyenv())
        entry$value <- value
        entry$table <- asTable(value)
        entry$columnsJSON <- if (!length(entry$table$names)) "[]" else
            paste0("[", paste0("{\"name\":\"", escapeStrings(entry$table$names), "\",\"type\":\"",
                               escapeStrings(entry$table$types), "\"}", collapse = ","), "]")
        entry$orders <- list()
        entry$filters <- list()
        entry$arrangements <- list()
        entry$profiles <- list()
        assign(expr, entry, envir = dataViews)
        entry
    }

    # A JSON array of texts, null for NA; `plain` texts (numbers, dates,
    # logicals) hold nothing to escape.
    jsonTexts <- function(texts, plain = FALSE) {
        if (!length(texts)) return("[]")
        if (!plain) texts <- escapeStrings(texts)
        if (!anyNA(texts)) return(paste0("[\"", paste(texts, collapse = "\",\""), "\"]"))
        out <- paste0("\"", texts, "\"")
        out[is.na(texts)] <- "null"
        paste0("[", paste(out, collapse = ","), "]")
    }

    request("data", function(expr, offset = 0L, limit = 200L, sort = NULL, desc = FALSE, filter = "",
                             reference = FALSE, exact = FALSE) {
        entry <- viewEntry(expr, isTRUE(reference))
        tbl <- entry$table
        offset <- suppressWarnings(as.numeric(offset)[1L])
        limit <- suppressWarnings(as.numeric(limit)[1L])
        if (is.na(offset) || offset < 0) stop("The offset must be a number of rows, 0 or more.", call. = FALSE)
        if (is.na(limit) || limit < 0) limit <- 0
        sort <- suppressWarnings(as.integer(sort)[1L])
        # A column that is no longer there sorts nothing: the columns of the
        # reply tell the grid what there is now.
        if (length(sort) != 1L || is.na(sort) || sort < 1L || sort > length(tbl$names)) sort <- NULL
        desc <- !is.null(sort) && isTRUE(as.logical(desc))
        filter <- if (is.character(filter) && length(filter) == 1L && !is.na(filter)) filter else ""
        rows <- arrangedRows(entry, sort, desc, filter)
        filtered <- if (is.null(rows)) tbl$n else length(rows)
        count <- max(0, min(limit, filtered - offset))
        positions <- offset + seq_len(count)
        index <- if (is.null(rows)) positions else rows[positions]
        # Written as JSON here: the generic encoder took longer than the page.
        number <- function(x) sprintf("%.15g", x)
        fields <- c(
            total = number(tbl$n),
            filtered = number(filtered),
            offset = number(offset),
            rows = paste0("[", paste(sprintf("%.15g", index), collapse = ","), "]"),
            columns = entry$columnsJSON,
            cells = paste0("[", paste(vapply(seq_along(tbl$names), function(j)
                jsonTexts(pageTexts(tbl$slice(j, index), positions, isTRUE(exact)), plain = tbl$plain[j]), ""),
                collapse = ","), "]"))
        if (!is.null(tbl$rowNames) && count > 0) fields <- c(fields, rowNames = jsonTexts(tbl$rowNames(index)))
        structure(paste0("{", paste0("\"", names(fields), "\":", fields, collapse = ","), "}"), class = "veskJSON")
    })

    # The ten most frequent values, most frequent first, ties in the order
    # the values first occur, and the count of distinct values. They are
    # counted on the values themselves (a factor's codes, a date's days), and
    # only the ten kept are turned into text: formatting ten million dates
    # took minutes.
    frequencies <- function(col, limit = 10L) {
        if (inherits(col, "POSIXlt")) col <- as.POSIXct(col)
        if (is.factor(col)) {
            counts <- tabulate(col, nlevels(col))
            seen <- which(counts > 0L)
            top <- utils::head(seen[order(-counts[seen], method = "radix")], limit)
            return(list(unique = length(seen), values = levels(col)[top], counts = counts[top]))
        }
        key <- if (is.object(col)) unclass(col) else col
        attributes(key) <- NULL
        present <- which(!is.na(key))
        if (!length(present)) return(list(unique = 0L, values = character(), counts = integer()))
        if (length(present) < length(key)) key <- key[present]
        distinct <- unique(key)
        codes <- match(key, distinct)
        counts <- tabulate(codes, length(distinct))
        top <- utils::head(order(-counts, method = "radix"), limit)
        # Where each kept value first occurs: codes count up in that order.
        first <- present[match(top, codes)]
        list(unique = length(distinct), values = cellTexts(col[first]), counts = counts[top])
    }

    profileOf <- function(name, type, col) {
        n <- NROW(col)
        profile <- list(name = u(name), type = u(type), n = u(n))
        if (length(dim(col)) == 2L) {
            profile$missing <- u(0L)
            return(profile)
        }
        if (is.list(col) && !inherits(col, "POSIXlt")) {
            profile$missing <- u(sum(vapply(col, function(e) length(e) == 1L && is.atomic(e) && is.na(e), NA)))
            return(profile)
        }
        missing <- is.na(col)
        profile$missing <- u(sum(missing))
        if (is.numeric(col) && !is.object(col)) {
            present <- if (any(missing)) col[!missing] else col
            profile$unique <- u(length(unique(present)))
            if (length(present)) {
                profile$min <- u(min(present))
                profile$max <- u(max(present))
                profile$mean <- u(mean(present))
                profile$median <- u(stats::median(present))
                profile$sd <- u(if (length(present) > 1L) stats::sd(present))
            }
            finite <- if (is.integer(present) || all(is.finite(range(present)))) present else present[is.finite(present)]
            if (length(finite)) {
                low <- min(finite)
                high <- max(finite)
                bins <- max(1L, min(30L, grDevices::nclass.Sturges(finite)))
                profile$histogram <- if (low == high) length(finite) else
                    tabulate(findInterval(finite, seq(low, high, length.out = bins + 1L),
                                          rightmost.closed = TRUE, all.inside = TRUE), bins)
            } else {
                profile$histogram <- integer()
            }
            return(profile)
        }
        counted <- frequencies(col)
        profile$unique <- u(counted$unique)
        if (inherits(col, c("Date", "POSIXct")) && any(!missing)) {
            range <- range(col, na.rm = TRUE)
            texts <- cellTexts(range)
            profile$min <- u(texts[1L])
            profile$max <- u(texts[2L])
        }
        profile$histogram <- integer()
        profile$top <- lapply(seq_along(counted$values), function(i)
            list(value = u(counted$values[i]), count = u(counted$counts[i])))
        profile
    }

    # One column's profile (`column`, 1-based), or every column's without
    # one. Each is kept while the data stays identical.
    request("profile", function(expr, column = NULL) {
        entry <- viewEntry(expr)
        tbl <- entry$table
        one <- function(j) {
            key <- as.character(j)
            if (is.null(entry$profiles[[key]]))
                entry$profiles[[key]] <- profileOf(tbl$names[j], tbl$types[j], tbl$whole(j))
            entry$profiles[[key]]
        }
        if (is.null(column)) return(lapply(seq_along(tbl$names), one))
        j <- suppressWarnings(as.integer(column)[1L])
        if (length(j) != 1L || is.na(j) || j < 1L || j > length(tbl$names))
            stop("There is no such column.", call. = FALSE)
        one(j)
    })

    # Lets go of a view: the snapshot that View() kept, named by its key or
    # by the exact text .vesk$views[["key"]], and what the data requests
    # kept for that text. Nothing here is evaluated.
    # `snapshot = FALSE` keeps the View() snapshots: an object that merely
    # shares a snapshot's key as its name lets go of its own data only.
    request("dropView", function(view, snapshot = TRUE) {
        if (!is.character(view) || length(view) != 1L || is.na(view)) return(NULL)
        key <- snapshotKey(view)
        if (is.null(key)) key <- view
        if (!isFALSE(snapshot) && grepl("^view[0-9]+$", key) && exists(key, envir = vesk$views, inherits = FALSE)) {
            rm(list = key, envir = vesk$views)
            if (exists(key, envir = state$viewLabels, inherits = FALSE)) rm(list = key, envir = state$viewLabels)
            view <- c(view, paste0(".vesk$views[[\"", key, "\"]]"))
        }
        for (text in unique(view))
            if (exists(text, envir = dataViews, inherits = FALSE)) rm(list = text, envir = dataViews)
        NULL
    })

    # ---- Plots -----------------------------------------------------------

    # R draws the user's plots on a capture device that draws nowhere and
    # keeps its display list: a cairo PNG cannot be read while it is open,
    # and R 4.2 has no other way to read a device's drawing. Every page is
    # kept as its recording, and every image is a replay of it onto a PNG
    # of the plot pane's size, a new file for each drawing.
    plots <- new.env(parent = emptyenv())
    plots$device <- NA_integer_
    # The page on the capture device now; none before its first frame.
    plots$current <- NA_integer_
    # Page numbers count up for the process and are never reused, so a late
    # reply for a removed page never lands on a new one.
    plots$counter <- 0L
    plots$records <- list()
    # The recording each page last had when it was reported.
    plots$shown <- list()
    # Histogram or bar chart, seen when the page's first frame began.
    plots$kinds <- list()
    plots$files <- list()
    plots$drawings <- list()
    # The limits each zoomed page was last drawn at on request: a page the
    # user's code draws on again is reported at its zoom.
    plots$limits <- list()
    plots$started <- integer()
    plots$fresh <- FALSE
    plots$folder <- NULL
    # Drawings kept per page: the latest, which the application takes
    # whenever it hears of it, and the one before it, which it may still be
    # showing until then.
    plotFilesKept <- 2L
    pointLimit <- 10000L

    pageKey <- function(page) paste0("p", page)
    orElse <- function(x, y) if (is.null(x)) y else x

    plotFolder <- function() {
        if (is.null(plots$folder) || !dir.exists(plots$folder)) {
            plots$folder <- tempfile("vesk-plots-")
            dir.create(plots$folder, mode = "0700")
        }
        plots$folder
    }

    # pdf(NULL) writes no file; a file device has a "filepath".
    onCapture <- function() {
        dev <- grDevices::dev.cur()
        if (is.na(plots$device) || dev != plots$device || names(dev) != "pdf") return(FALSE)
        is.null(attr(get(".Devices", envir = baseenv())[[dev]], "filepath"))
    }

    # The palette the kernel set last; a different one is the user's, and
    # stays.
    plots$themePalette <- NULL
    defaultPalette <- grDevices::palette()
    themeWanted <- function() {
        theme <- state$theme
        if (isTRUE(theme$modern) && length(theme$palette)) theme$palette else NULL
    }
    applyThemePalette <- function() {
        current <- grDevices::palette()
        ours <- plots$themePalette
        mine <- identical(current, ours) || identical(current, defaultPalette)
        if (!mine) return(invisible())
        wanted <- themeWanted()
        if (is.null(wanted)) {
            if (!is.null(ours)) grDevices::palette("default")
            plots$themePalette <- NULL
        } else {
            # A single value would name one of R's palettes.
            grDevices::palette(if (length(wanted) == 1L) rep(wanted, 2L) else wanted)
            plots$themePalette <- grDevices::palette()
        }
        invisible()
    }
    applyThemeStyle <- function() {
        if (!isTRUE(state$theme$modern)) return(invisible())
        # Horizontal tick labels need a wider left margin and the axis
        # titles further out, or a title runs into labels like "0.0015".
        graphics::par(family = "sans", las = 1, bty = "l", pch = 19, fg = "#4D4D4D",
                      col.axis = "#4D4D4D", col.lab = "#333333", mar = c(5.1, 5.1, 4.1, 2.1),
                      mgp = c(3.6, 0.7, 0))
        invisible()
    }

    # pdf() would record a transparent background, which every replay
    # then carries: a page is white unless the device (dev.new(bg = …)) or
    # par(bg) says otherwise.
    openCapture <- function(..., bg = "white") {
        size <- state$plot
        grDevices::pdf(NULL, width = size$width / 72, height = size$height / 72, bg = bg)
        # Without the display list recordPlot() holds nothing.
        grDevices::dev.control("enable")
        applyThemePalette()
        applyThemeStyle()
        plots$device <- grDevices::dev.cur()
        # The page of a closed device ended with it.
        plots$current <- NA_integer_
        invisible()
    }

    recordCurrent <- function() {
        if (is.na(plots$current) || !onCapture()) return(invisible())
        plots$records[[pageKey(plots$current)]] <- grDevices::recordPlot()
        invisible()
    }

    startPage <- function() {
        # recordPlot() still holds the page that ends here.
        recordCurrent()
        plots$counter <- plots$counter + 1L
        plots$current <- plots$counter
        plots$started <- c(plots$started, plots$current)
        plots$fresh <- TRUE
        invisible()
    }

    # Hooks act only while the capture device is current: a user's own
    # png() or pdf() gets the user's file and nothing is reported.
    captureIfNone <- function() {
        if (grDevices::dev.cur() == 1L && identical(getOption("device"), openCapture)) openCapture()
    }
    beforeFrame <- function() {
        captureIfNone()
        if (onCapture() && isTRUE(graphics::par("page"))) startPage()
        invisible()
    }
    beforeGridPage <- function() {
        captureIfNone()
        if (onCapture()) startPage()
        invisible()
    }
    histogramFunction <- get("plot.histogram", envir = asNamespace("graphics"))
    barplotFunction <- get("barplot.default", envir = asNamespace("graphics"))
    afterFrame <- function() {
        if (!isTRUE(plots$fresh) || !onCapture()) return(invisible())
        plots$fresh <- FALSE
        kind <- NULL
        for (i in rev(seq_len(sys.nframe()))) {
            fun <- sys.function(i)
            if (identical(fun, histogramFunction)) {
                kind <- list(histogram = TRUE, horizontal = FALSE)
                break
            }
            if (identical(fun, barplotFunction)) {
                horiz <- tryCatch(isTRUE(get("horiz", envir = sys.frame(i))), error = function(e) FALSE)
                kind <- list(histogram = FALSE, horizontal = horiz)
                break
            }
        }
        plots$kinds[pageKey(plots$current)] <- list(kind)
        invisible()
    }
    setHook("before.plot.new", beforeFrame)
    setHook("plot.new", afterFrame)
    setHook("before.grid.newpage", beforeGridPage)
    options(device = openCapture)

    # ---- Plot geometry: where the data lie in a drawing ----

    entryName <- function(entry) {
        fun <- entry[[2L]][[1L]]
        if (inherits(fun, "NativeSymbolInfo")) fun$name else ""
    }
    entryArgs <- function(entry) as.list(entry[[2L]])[-1L]
    finite <- function(x) suppressWarnings(as.numeric(x))

    axisGeometry <- function(list, names, sides) {
        found <- NULL
        for (i in which(names == "C_axis")) {
            args <- entryArgs(list[[i]])
            side <- finite(args[[1L]])
            if (length(side) != 1L || !(side %in% sides)) next
            at <- finite(args[[2L]])
            labels <- args[[3L]]
            if ((is.character(labels) || is.expression(labels)) && length(at) > 0L) {
                n <- min(length(at), length(labels))
                return(list(kind = u("category"), at = at[seq_len(n)],
                            labels = as.character(labels)[seq_len(n)], discrete = u(TRUE)))
            }
            found <- list(kind = u("numeric"))
        }
        found
    }

    pointGeometry <- function(list, names) {
        xs <- numeric()
        ys <- numeric()
        index <- integer()
        series <- integer()
        truncated <- FALSE
        count <- 0L
        for (i in which(names == "C_plotXY")) {
            args <- entryArgs(list[[i]])
            type <- args[[2L]]
            if (!is.character(type) || length(type) != 1L || !(type %in% c("p", "b", "o"))) next
            count <- count + 1L
            x <- finite(args[[1L]]$x)
            y <- finite(args[[1L]]$y)
            n <- min(length(x), length(y))
            keep <- which(is.finite(x[seq_len(n)]) & is.finite(y[seq_len(n)]))
            room <- pointLimit - length(xs)
            if (length(keep) > room) {
                keep <- keep[seq_len(room)]
                truncated <- TRUE
            }
            xs <- c(xs, x[keep])
            ys <- c(ys, y[keep])
            index <- c(index, keep)
            series <- c(series, rep.int(count, length(keep)))
            if (truncated) break
        }
        if (count == 0L) return(NULL)
        list(x = xs, y = ys, index = index, series = series, truncated = u(truncated))
    }

    barGeometry <- function(list, names, kind) {
        x0 <- numeric()
        y0 <- numeric()
        x1 <- numeric()
        y1 <- numeric()
        for (i in which(names == "C_rect")) {
            args <- entryArgs(list[[i]])
            sides <- lapply(args[1:4], finite)
            n <- max(lengths(sides))
            if (n == 0L || any(lengths(sides) == 0L)) next
            sides <- lapply(sides, rep_len, length.out = n)
            x0 <- c(x0, sides[[1L]])
            y0 <- c(y0, sides[[2L]])
            x1 <- c(x1, sides[[3L]])
            y1 <- c(y1, sides[[4L]])
        }
        keep <- is.finite(x0) & is.finite(y0) & is.finite(x1) & is.finite(y1)
        x0 <- x0[keep]
        y0 <- y0[keep]
        x1 <- x1[keep]
        y1 <- y1[keep]
        if (length(x0) == 0L) return(NULL)
        bars <- list(x0 = x0, x1 = x1, y0 = y0, y1 = y1)
        # The names of the bar axis at the bars' centres.
        axis <- axisGeometry(list, names, if (kind$horizontal) c(2, 4) else c(1, 3))
        if (!is.null(axis$labels)) {
            centres <- if (kind$horizontal) (y0 + y1) / 2 else (x0 + x1) / 2
            span <- max(abs(c(centres, axis$at)), 1)
            labels <- vapply(centres, function(centre) {
                gap <- abs(axis$at - centre)
                if (min(gap) <= span * 1e-6) axis$labels[which.min(gap)] else NA_character_
            }, "")
            bars$labels <- labels
        }
        bars$horizontal <- u(kind$horizontal)
        bars$histogram <- u(kind$histogram)
        bars
    }

    # Read from the page's display list and from par() after its replay,
    # on the device that replayed it. Only a page with one base-graphics
    # plot window has a geometry: several figures, overlays and grid pages
    # have none.
    plotGeometry <- function(record, key) {
        list <- record[[1L]]
        names <- vapply(list, entryName, "")
        windows <- which(names == "C_plot_window")
        if (length(windows) != 1L) return(NULL)
        window <- entryArgs(list[[windows]])
        # Converting "usr" would read a log axis's logarithms as data.
        region <- c(graphics::grconvertX(c(0, 1), "npc", "ndc"), graphics::grconvertY(c(0, 1), "npc", "ndc"))
        geometry <- list(
            panel = list(usr = graphics::par("usr"), region = region, xlim = finite(window[[1L]]),
                         ylim = finite(window[[2L]]), xlog = u(isTRUE(graphics::par("xlog"))),
                         ylog = u(isTRUE(graphics::par("ylog")))))
        geometry$points <- pointGeometry(list, names)
        kind <- plots$kinds[[key]]
        if (!is.null(kind)) geometry$bars <- barGeometry(list, names, kind)
        geometry$xaxis <- axisGeometry(list, names, c(1, 3))
        geometry$yaxis <- axisGeometry(list, names, c(2, 4))
        geometry$zoomable <- u(TRUE)
        geometry
    }

    # ---- Drawing pages ----

    withLimits <- function(record, xlim, ylim) {
        names <- vapply(record[[1L]], entryName, "")
        windows <- which(names == "C_plot_window")
        if (length(windows) != 1L) return(record)
        # R lays the axes out again on replay.
        if (!is.null(xlim)) record[[1L]][[windows]][[2L]][[2L]] <- as.numeric(xlim)
        if (!is.null(ylim)) record[[1L]][[windows]][[2L]][[3L]] <- as.numeric(ylim)
        record
    }

    limitsOf <- function(x) {
        x <- finite(x)
        if (length(x) != 2L || !all(is.finite(x))) NULL else x
    }
    drawingSize <- function(x, fallback, limit) {
        x <- finite(x)
        if (length(x) != 1L || !is.finite(x) || x <= 0) fallback else min(x, limit)
    }

    dropFiles <- function(files) {
        if (length(files)) unlink(files)
        invisible()
    }

    # The page replayed onto a new PNG of width × height points at the
    # scale; the file is removed again when anything stops the replay.
    drawPage <- function(page, width, height, scale, xlim = NULL, ylim = NULL) {
        page <- suppressWarnings(as.integer(page))
        key <- pageKey(page)
        record <- if (length(page) == 1L && !is.na(page)) plots$records[[key]] else NULL
        if (is.null(record)) stop(sprintf("There is no plot %s.", paste(page, collapse = ", ")), call. = FALSE)
        if (!is.null(xlim) || !is.null(ylim)) record <- withLimits(record, xlim, ylim)
        width <- drawingSize(width, state$plot$width, 8000)
        height <- drawingSize(height, state$plot$height, 8000)
        scale <- drawingSize(scale, state$plot$scale, 8)
        drawing <- orElse(plots$drawings[[key]], 0L) + 1L
        plots$drawings[[key]] <- drawing
        file <- file.path(plotFolder(), sprintf("page-%d-%d.png", page, drawing))
        previous <- grDevices::dev.cur()
        device <- NA_integer_
        done <- FALSE
        on.exit({
            if (!is.na(device) && device %in% grDevices::dev.list()) grDevices::dev.off(device)
            if (previous != 1L && previous %in% grDevices::dev.list()) grDevices::dev.set(previous)
            if (!done) unlink(file)
        })
        grDevices::png(file, width = max(1, round(width * scale)), height = max(1, round(height * scale)),
                       res = 72 * scale, type = "cairo", bg = "white")
        device <- grDevices::dev.cur()
        grDevices::replayPlot(record)
        info <- plotGeometry(record, key)
        grDevices::dev.off(device)
        device <- NA_integer_
        done <- TRUE
        files <- c(plots$files[[key]], file)
        if (length(files) > plotFilesKept) {
            dropFiles(utils::head(files, -plotFilesKept))
            files <- utils::tail(files, plotFilesKept)
        }
        plots$files[[key]] <- files
        list(file = file, info = info)
    }

    forgetPage <- function(key) {
        dropFiles(plots$files[[key]])
        for (field in c("records", "shown", "kinds", "files", "drawings", "limits")) {
            kept <- plots[[field]]
            kept[[key]] <- NULL
            plots[[field]] <- kept
        }
        invisible()
    }

    # After each execution: every page that started or changed during it,
    # drawn at the current size, one "plot" event each.
    reportPlots <- function() {
        recordCurrent()
        started <- plots$started
        plots$started <- integer()
        candidates <- unique(c(started, if (!is.na(plots$current)) plots$current))
        for (page in candidates) {
            key <- pageKey(page)
            record <- plots$records[[key]]
            if (is.null(record)) next
            isNew <- page %in% started
            if (!isNew && identical(record, plots$shown[[key]])) next
            size <- state$plot
            limits <- plots$limits[[key]]
            drawn <- tryCatch(drawPage(page, size$width, size$height, size$scale, limits$x, limits$y),
                              error = function(e) NULL, interrupt = function(i) "interrupted")
            if (identical(drawn, "interrupted")) break
            if (is.null(drawn)) next
            plots$shown[[key]] <- record
            emit("plot", page = u(page), file = u(drawn$file), new = u(isNew), info = drawn$info)
        }
        invisible()
    }

    request("renderPlot", function(page, width, height, scale, xlim = NULL, ylim = NULL) {
        xlim <- limitsOf(xlim)
        ylim <- limitsOf(ylim)
        drawn <- drawPage(page, width, height, scale, xlim, ylim)
        kept <- plots$limits
        kept[[pageKey(suppressWarnings(as.integer(page)))]] <-
            if (!is.null(xlim) || !is.null(ylim)) list(x = xlim, y = ylim)
        plots$limits <- kept
        list(file = u(drawn$file), info = drawn$info)
    })

    # The page replayed with its zoom onto the format's device. Every
    # warning of the device goes into the error: a cairo device only warns
    # of why it could not write, and a missing or empty file is a failure.
    request("exportPlot", function(page, path, format, width, height, xlim = NULL, ylim = NULL, scale = 1) {
        page <- suppressWarnings(as.integer(page))
        key <- pageKey(page)
        record <- if (length(page) == 1L && !is.na(page)) plots$records[[key]] else NULL
        if (is.null(record)) stop(sprintf("There is no plot %s.", paste(page, collapse = ", ")), call. = FALSE)
        xlim <- limitsOf(xlim)
        ylim <- limitsOf(ylim)
        if (!is.null(xlim) || !is.null(ylim)) record <- withLimits(record, xlim, ylim)
        path <- as.character(path)
        format <- as.character(format)
        if (length(path) != 1L || is.na(path) || !nzchar(path)) stop("There is no file to export to.", call. = FALSE)
        if (length(format) != 1L || !(format %in% c("png", "pdf", "svg")))
            stop(sprintf("Plots cannot be exported as %s.", paste(format, collapse = ", ")), call. = FALSE)
        width <- drawingSize(width, state$plot$width, 3600)
        height <- drawingSize(height, state$plot$height, 3600)
        scale <- drawingSize(scale, 1, 10)
        warned <- character()
        collect <- function(w) {
            warned <<- c(warned, conditionMessage(w))
            invokeRestart("muffleWarning")
        }
        failed <- function(message) {
            stop(paste(unique(c(warned, message)), collapse = "\n"), call. = FALSE)
        }
        previous <- grDevices::dev.cur()
        device <- NA_integer_
        on.exit({
            if (!is.na(device) && device %in% grDevices::dev.list()) grDevices::dev.off(device)
            if (previous != 1L && previous %in% grDevices::dev.list()) grDevices::dev.set(previous)
        })
        problem <- tryCatch(withCallingHandlers({
            switch(format,
                   png = grDevices::png(path, width = max(1, round(width * scale)),
                                        height = max(1, round(height * scale)), res = 72 * scale,
                                        type = "cairo", bg = "white"),
                   pdf = grDevices::pdf(path, width = width / 72, height = height / 72),
                   svg = grDevices::svg(path, width = width / 72, height = height / 72))
            device <- grDevices::dev.cur()
            grDevices::replayPlot(record)
            grDevices::dev.off(device)
            device <- NA_integer_
            NULL
        }, warning = collect), error = function(e) conditionMessage(e))
        if (!is.null(problem)) failed(problem)
        if (length(warned)) failed(character())
        if (!file.exists(path) || is.na(file.size(path)) || file.size(path) == 0)
            failed(sprintf("Nothing was written to '%s'.", path))
        list(file = u(path))
    })

    request("removePlot", function(page) {
        page <- suppressWarnings(as.integer(page))
        if (length(page) != 1L || is.na(page)) return(NULL)
        forgetPage(pageKey(page))
        if (identical(plots$current, page)) plots$current <- NA_integer_
        NULL
    })

    request("clearPlots", function() {
        for (key in unique(c(names(plots$records), names(plots$files)))) forgetPage(key)
        plots$current <- NA_integer_
        plots$started <- integer()
        NULL
    })

    # ---- Hooks into R ----------------------------------------------------

    replaceBinding <- function(name, value, env) {
        if (!exists(name, envir = env, inherits = FALSE)) return(invisible())
        locked <- bindingIsLocked(name, env)
        if (locked) unlockBinding(name, env)
        assign(name, value, envir = env)
        if (locked) lockBinding(name, env)
        invisible()
    }
    hook <- function(package, name, make) {
        ns <- asNamespace(package)
        original <- get(name, envir = ns, inherits = FALSE)
        replacement <- make(original)
        replaceBinding(name, replacement, ns)
        attached <- paste0("package:", package)
        if (attached %in% search()) replaceBinding(name, replacement, as.environment(attached))
        if (package == "base") replaceBinding(name, replacement, baseenv())
    }

    # Calls `original` with the arguments the caller of the wrapper in `env`
    # supplied, as promises of the wrapper (nothing is evaluated twice).
    # Defaults are left out: passed on, they would no longer count as
    # missing to the original.
    forward <- function(original, env) {
        args <- list()
        for (name in names(formals(original))) {
            if (name == "...") {
                args <- c(args, list(quote(...)))
            } else if (!eval(call("missing", as.name(name)), env)) {
                args[[name]] <- as.name(name)
            }
        }
        eval(as.call(c(list(original), args)), env)
    }

    inputStarted <- function(kind) emit("input", kind = u(kind))
    inputEnded <- function() emit("input_done")
    isConsole <- function(con) {
        if (is.character(con)) return(length(con) == 1L && (con == "stdin" || con == ""))
        inherits(con, "connection") && identical(summary(con)$description, "stdin")
    }

    hook("base", "readline", function(original) function(prompt = "") {
        inputStarted("line")
        on.exit(inputEnded())
        original(prompt)
    })

    hook("base", "readLines", function(original) {
        wrapper <- function() NULL
        formals(wrapper) <- formals(original)
        body(wrapper) <- bquote({
            # Only supplied arguments are looked at: evaluating a default
            # here would make it count as given to the original.
            if (missing(con) || .(isConsole)(con)) {
                .(inputStarted)(if (!missing(n) && identical(as.integer(n), 1L)) "line" else "lines")
                on.exit(.(inputEnded)())
            }
            .(forward)(.(original), environment())
        })
        wrapper
    })

    hook("base", "scan", function(original) {
        wrapper <- function() NULL
        formals(wrapper) <- formals(original)
        body(wrapper) <- bquote({
            if (missing(file) || .(isConsole)(file)) {
                single <- (!missing(n) && identical(as.integer(n), 1L)) ||
                    (!missing(nlines) && identical(as.integer(nlines), 1L)) ||
                    (!missing(nmax) && identical(as.integer(nmax), 1L))
                .(inputStarted)(if (single) "line" else "lines")
                on.exit(.(inputEnded)())
            }
            .(forward)(.(original), environment())
        })
        wrapper
    })

    # menu() reads its selection in C code, not through readline().
    hook("utils", "menu", function(original) function(choices, graphics = FALSE, title = NULL) {
        inputStarted("line")
        on.exit(inputEnded())
        original(choices, graphics, title)
    })

    quitHook <- function(original) function(save = "default", status = 0, runLast = TRUE) {
        emit("quit")
        original(save, status, runLast)
    }
    hook("base", "q", quitHook)
    hook("base", "quit", quitHook)

    # The listing never reads an active binding, so it must hear of new ones.
    hook("base", "makeActiveBinding", function(original) function(sym, fun, env) {
        listing$activeChanged <- TRUE
        original(sym, fun, env)
    })

    hook("utils", "View", function(original) function(x, title) {
        expr <- substitute(x)
        text <- paste(deparse(expr, width.cutoff = 500L), collapse = " ")
        # A computed value, or one that is not the global environment's, is
        # kept, so the view shows what was asked for; a view reads names
        # from the global environment only.
        if (!is.name(expr) || !exists(text, envir = globalenv(), inherits = FALSE)) {
            state$views <- state$views + 1L
            key <- paste0("view", state$views)
            assign(key, x, envir = vesk$views)
            assign(key, text, envir = state$viewLabels)
            text <- paste0(".vesk$views[[\"", key, "\"]]")
        }
        if (missing(title)) title <- paste(deparse(expr, width.cutoff = 500L), collapse = " ")
        emit("view", expr = u(text), title = u(as.character(title)))
        invisible()
    })

    hook("utils", "file.edit", function(original) function(..., title = file, editor = getOption("editor"),
                                                           fileEncoding = "") {
        file <- c(...)
        for (path in file) {
            path <- path.expand(path)
            if (!file.exists(path)) {
                folder <- dirname(path)
                if (!dir.exists(folder)) {
                    message("The folder \u201c", folder, "\u201d does not exist, so \u201c", basename(path),
                            "\u201d was not made or opened.")
                    next
                }
                if (!suppressWarnings(file.create(path))) {
                    message("\u201c", path, "\u201d could not be made, so it was not opened.")
                    next
                }
            }
            emit("open_file", path = u(normalizePath(path, mustWork = FALSE)))
        }
        invisible()
    })

    options(
        prompt = paste0("\002VESK>", token, "\003"),
        # ?topic and help() answer through the browser option below, which
        # the window shows in its help pane.
        help_type = "html",
        continue = paste0("\002VESK+", token, "\003"),
        browser = function(url) {
            emit("browse", url = u(url))
            invisible()
        },
        viewer = function(url, height = NULL) {
            emit("viewer", url = u(url))
            invisible()
        }
    )

    lockEnvironment(vesk)
    home <- attach(NULL, name = "vesk:kernel", warn.conflicts = FALSE)
    assign(".vesk", vesk, envir = home)

    emit("ready", version = u(R.version.string), pid = u(Sys.getpid()))
    invisible()
})
