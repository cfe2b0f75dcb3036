# ---- Data views ------------------------------------------------------

# What a data view keeps between requests, per expression text: the
# value, the row orders, filter results and arrangements made from it,
# and its column profiles. All of it is reused while the expression's
# value stays identical(), which is immediate for an unchanged object:
# every state event reloads each open view, and sorting or profiling
# ten million rows again each time would stall the console.
dataViews <- new.env(parent = emptyenv())
state$dataViews <- dataViews
state$dataSerial <- 0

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

# Whether asTable() takes the value: what it cannot show is an object of a
# class of its own built on a list, an environment or a language object.
showsAsTable <- function(x)
    is.data.frame(x) || is.matrix(x) || is.atomic(x) || is.factor(x) || (is.list(x) && !is.object(x))

# The columns of a value as a table: their names and R types, the row
# count, real row names, and access to a whole column or a slice of it.
asTable <- function(x) {
    whole <- function(j) .subset2(x, j)
    slice <- function(j, rows) {
        col <- .subset2(x, j)
        if (length(dim(col)) == 2L) col[rows, , drop = FALSE] else col[rows]
    }
    json <- function(j, rows, positions, exact) columnJSON(.subset2(x, j), rows, positions, exact, plain[j])
    # Every column's cells at once, joined as the page's cells array holds them.
    cells <- function(rows, positions, exact)
        paste(vapply(seq_along(names), function(j) json(j, rows, positions, exact), ""), collapse = ",")
    if (is.data.frame(x)) {
        cells <- function(rows, positions, exact) frameCells(x, rows, positions, exact, plain)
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
        json <- function(j, rows, positions, exact) jsonArray(pageTexts(slice(j, rows), positions, exact), plain[j])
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
            json <- function(j, rows, positions, exact) jsonArray(pageTexts(slice(j, rows), positions, exact), plain[j])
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
         whole = whole, slice = slice, cells = cells)
}

# A page of a column as a JSON array. The common classes are written in
# C from the column's own values (a string made for every cell took most
# of a page's time), as the texts below have them; the others, and what
# the writers leave to R, through those texts.
columnJSON <- function(col, rows, positions, exact, plain) {
    written <- if (is.null(dim(col))) compiledColumnJSON(col, rows, positions, exact)
    if (!is.null(written)) return(written)
    jsonArray(pageTexts(if (length(dim(col)) == 2L) col[rows, , drop = FALSE] else col[rows], positions, exact), plain)
}
utf8Session <- isTRUE(l10n_info()[["UTF-8"]])

# A data frame's page, every column written in one call in C where its
# class is a common one (as compiledColumnJSON picks), the others here:
# a call for each column took as long as writing its cells.
frameCells <- function(x, rows, positions, exact, plain) {
    written <- if (utf8Session) .Call(pageFrameRoutine, x, rows, exact, doubleFormats(x, rows, positions, exact))
    if (is.null(written)) written <- rep(NA_character_, length(x))
    for (j in which(is.na(written))) written[j] <- columnJSON(.subset2(x, j), rows, positions, exact, plain[j])
    paste(written, collapse = ",")
}

# For each column, what format.info() finds for the doubles of a page
# shown as R prints them (decimals, exponent), -1 for a page with no
# finite value, NA where the writers leave the column to R.
doubleFormats <- function(x, rows, positions, exact) {
    formats <- rep(NA_integer_, 2L * length(x))
    if (exact || !inOneBlock(positions)) return(formats)
    for (j in seq_along(x)) {
        col <- .subset2(x, j)
        if (!is.double(col) || !is.null(oldClass(col)) || !is.null(dim(col))) next
        format <- doublesFormat(.subset(col, rows))
        formats[c(2L * j - 1L, 2L * j)] <- if (is.null(format)) c(-1L, NA_integer_) else format
    }
    formats
}

# Whether a page's rows lie in one block of pageRows, which R's print
# formats together (pageTexts).
inOneBlock <- function(positions) {
    block <- (positions - 1) %/% pageRows
    !length(block) || block[1L] == block[length(block)]
}

# What format.info() finds for doubles shown together as R prints them:
# the decimals and 1 for the exponent form, NULL with no finite value.
doublesFormat <- function(v) {
    finite <- is.finite(v)
    if (!any(finite)) return(NULL)
    info <- format.info(if (all(finite)) v else v[finite], digits = getOption("digits"))
    c(info[2L], as.integer(info[3L] != 0L))
}
compiledColumnJSON <- function(col, rows, positions, exact) {
    # The writers take native text for UTF-8.
    if (!utf8Session) return(NULL)
    class <- oldClass(col)
    if (is.null(class)) {
        if (is.character(col) || is.integer(col) || is.logical(col) || (exact && is.double(col)))
            return(.Call(pageCellsRoutine, col, rows))
        if (!is.double(col)) return(NULL)
        # Doubles as R prints them, a page's rows together (pageTexts).
        if (!inOneBlock(positions)) return(NULL)
        v <- .subset(col, rows)
        format <- doublesFormat(v)
        if (is.null(format)) return(.Call(pageCellsRoutine, v, NULL))
        return(.Call(pageDoublesRoutine, v, NULL, format[1L], format[2L] == 1L))
    }
    if ((identical(class, "factor") || identical(class, c("ordered", "factor"))) && typeof(col) == "integer")
        return(.Call(pageFactorRoutine, col, rows, levels(col)))
    if (identical(class, "Date") && (is.double(col) || is.integer(col)))
        return(.Call(pageDatesRoutine, col, rows))
    NULL
}

# Doubles with the fewest digits that read back as the same number.
doubleTexts <- function(v) {
    # A negative zero reads as R prints it: 0.
    v[v == 0] <- 0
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
    format <- doublesFormat(v)
    if (is.null(format)) return(doubleTexts(v))
    v[v == 0] <- 0
    out <- sprintf(paste0("%.", format[1L], if (format[2L] == 0L) "f" else "e"), v)
    finite <- is.finite(v)
    if (!all(finite)) out[!finite] <- doubleTexts(v[!finite])
    out
}

# Complex numbers as R prints them: both parts to getOption("digits")
# significant digits, formatted together; format() pads them to one
# width, which a cell has no use for.
shownComplex <- function(v) {
    out <- gsub(" ", "", format(v), fixed = TRUE)
    out[is.na(v) & !is.nan(v)] <- NA_character_
    out
}

# The cell texts of one page of a column: doubles and complex numbers as
# R shows them, each page's own rows together (a page of the grid is a
# screen of R's print), or each with all its digits when `exact`.
pageTexts <- function(v, positions, exact) {
    if (exact || is.object(v) || length(dim(v)) == 2L || !(is.double(v) || is.complex(v))) return(cellTexts(v))
    shown <- if (is.double(v)) shownDoubles else shownComplex
    if (inOneBlock(positions)) return(shown(v))
    block <- (positions - 1) %/% pageRows
    out <- character(length(v))
    for (b in unique(block)) {
        at <- which(block == b)
        out[at] <- shown(v[at])
    }
    out
}
pageRows <- 200

# The texts a factor's codes stand for: a level that is NA (kept by
# factor(exclude = NULL)) is the level "NA", not a missing value, as
# is.na() has it.
levelTexts <- function(f) {
    levels <- levels(f)
    levels[is.na(levels)] <- "NA"
    levels
}
# The same for some of its codes, looking only at theirs.
factorTexts <- function(f, codes = as.integer(f)) {
    out <- levels(f)[codes]
    out[is.na(out) & !is.na(codes)] <- "NA"
    out
}

# Dates as format(v, "%Y-%m-%d") writes them, by the proleptic Gregorian
# calendar's arithmetic: R's own goes through POSIXlt, which took 10 ms a
# page for years far from ours. Days beyond any year R can write are left
# to R.
dateTexts <- function(v) {
    days <- floor(as.vector(unclass(v)))
    fast <- is.finite(days) & abs(days) < 3e7
    # Whole numbers: the arithmetic below in integers.
    z <- as.integer(days[fast]) + 719468L
    era <- z %/% 146097L
    dayOfEra <- z - era * 146097L
    yearOfEra <- (dayOfEra - dayOfEra %/% 1460L + dayOfEra %/% 36524L - dayOfEra %/% 146096L) %/% 365L
    dayOfYear <- dayOfEra - (365L * yearOfEra + yearOfEra %/% 4L - yearOfEra %/% 100L)
    shifted <- (5L * dayOfYear + 2L) %/% 153L
    day <- dayOfYear - (153L * shifted + 2L) %/% 5L + 1L
    month <- shifted + 3L - 12L * (shifted >= 10L)
    texts <- paste0(yearOfEra + era * 400L + (month <= 2L), monthDays[(month - 1L) * 31L + day])
    if (all(fast)) return(texts)
    out <- character(length(days))
    out[!fast] <- format(v[!fast], "%Y-%m-%d")
    out[fast] <- texts
    out
}
# "-MM-DD" of each month's days, at (month - 1) * 31 + day: sprintf() of
# every date took most of a page of dates.
monthDays <- sprintf("-%02d-%02d", rep(1:12, each = 31), rep(1:31, 12))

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
    if (is.factor(v)) return(factorTexts(v))
    if (inherits(v, "Date")) {
        out <- if (identical(class(v), "Date")) dateTexts(v) else format(v, "%Y-%m-%d")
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
    # A complex number with a NaN part is no NA: R prints it.
    out[if (is.complex(v)) is.na(v) & !is.nan(v) else is.na(v)] <- NA_character_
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
        hit <- inText(levelTexts(col))[as.integer(col)]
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
    rows <- heavyRows(jobKey(entry, "filter", filter), tbl$n, function() {
        keep <- logical(tbl$n)
        for (j in seq_along(tbl$names)) {
            hit <- filterHits(tbl$whole(j), lowered)
            if (!is.null(hit)) keep <- keep | hit
        }
        which(keep)
    })
    entry$filters <- remember(entry$filters, filter, rows, 2L)
    rows
}

# What a background job for this data is known by: data that changed
# meanwhile is another entry and never takes it.
jobKey <- function(entry, ...) paste(entry$serial, ..., sep = "\r")

# Rows of an arrangement: a vector, or, when a background R found many,
# the file it wrote them to, of which a page reads only its own rows:
# reading ten million back into R took longer than the work.
heavyRows <- function(key, rows, work) {
    if (rows < backgroundRows) return(work())
    got <- inBackground(key, function() storedRows(work()))
    if (is.list(got)) rowFile(got$path, got$n) else got
}
storedRows <- function(rows) {
    if (length(rows) < backgroundRows) return(rows)
    path <- tempfile("vesk-rows-")
    writeBin(as.integer(rows), path)
    list(path = path, n = length(rows))
}
# The file goes with the last reference to it.
rowFile <- function(path, n) {
    file <- new.env(parent = emptyenv())
    file$path <- path
    file$n <- n
    reg.finalizer(file, function(f) unlink(f$path), onexit = TRUE)
    file
}
rowCount <- function(rows) if (is.environment(rows)) rows$n else length(rows)
# `positions` are consecutive.
rowsAt <- function(rows, positions) {
    if (!is.environment(rows)) return(rows[positions])
    if (!length(positions)) return(integer())
    con <- file(rows$path, "rb")
    on.exit(close(con))
    seek(con, 4 * (positions[1L] - 1))
    readBin(con, "integer", length(positions))
}
allRows <- function(rows) if (is.environment(rows)) readBin(rows$path, "integer", rows$n) else rows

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
        got <- heavyRows(jobKey(entry, "order", key), entry$table$n, function() orderOf(entry$table$whole(sort), desc))
        entry$orders <- remember(entry$orders, key, got, 2L)
    }
    got
}

# The first `upto` rows of a big number column's order, found without
# ordering the whole column, or NULL where the whole order is known or
# needed. The rows sorted first are those on one side of a threshold
# taken from an even sample of the column: only those few are ordered,
# ties in data order and NA last as orderOf() has them, so the first
# pages of a sort show at once and the whole order waits for a page
# past them.
sortedHeadRows <- 1000
sortedHead <- function(entry, sort, desc, upto) {
    n <- entry$table$n
    if (n < backgroundRows || upto > sortedHeadRows || upto < 1) return(NULL)
    key <- paste(sort, desc)
    if (!is.null(recall(entry$orders, key))) return(NULL)
    got <- recall(entry$heads, key)
    if (is.null(got)) {
        got <- headOf(entry$table$whole(sort), desc, min(n, sortedHeadRows))
        # Kept when there is none too: the whole order is wanted then.
        entry$heads <- remember(entry$heads, key, list(got), 2L)
    } else {
        got <- got[[1L]]
    }
    got
}
headOf <- function(col, desc, upto) {
    n <- length(col)
    # Classes whose order is that of their numbers.
    known <- list("Date", c("POSIXct", "POSIXt"), "factor", c("ordered", "factor"), "difftime")
    if (!typeof(col) %in% c("double", "integer")) return(NULL)
    if (length(dim(col)) == 2L || (is.object(col) && !any(vapply(known, identical, NA, class(col)))))
        return(NULL)
    v <- as.vector(unclass(col))
    picked <- v[unique(round(seq.int(1, n, length.out = 10000L)))]
    picked <- sort(picked[!is.na(picked)], decreasing = desc)
    if (!length(picked)) return(NULL)
    share <- 4 * upto / n
    for (attempt in 1:3) {
        threshold <- picked[min(length(picked), ceiling(share * length(picked)))]
        rows <- which(if (desc) v >= threshold else v <= threshold)
        if (length(rows) > n / 4) return(NULL)
        if (length(rows) >= upto)
            return(rows[order(v[rows], decreasing = desc, method = "radix")][seq_len(upto)])
        share <- share * 8
    }
    NULL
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
        } else {
            # The filter's rows in the order known for the whole column,
            # else sorted on their own.
            filtered <- rows
            rows <- heavyRows(jobKey(entry, "order", sort, desc, filter),
                              if (is.null(known)) rowCount(filtered) else entry$table$n, function() {
                kept <- allRows(filtered)
                if (is.null(known)) return(kept[orderOf(entry$table$slice(sort, kept), desc)])
                keep <- logical(entry$table$n)
                keep[kept] <- TRUE
                whole <- allRows(known)
                whole[keep[whole]]
            })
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
    state$dataSerial <- state$dataSerial + 1
    entry$serial <- state$dataSerial
    entry$value <- value
    entry$table <- asTable(value)
    entry$columnsJSON <- if (!length(entry$table$names)) "[]" else
        paste0("[", paste0("{\"name\":\"", escapeStrings(entry$table$names), "\",\"type\":\"",
                           escapeStrings(entry$table$types), "\"}", collapse = ","), "]")
    entry$orders <- list()
    entry$filters <- list()
    entry$arrangements <- list()
    entry$heads <- list()
    entry$profiles <- list()
    entry$pages <- list()
    assign(expr, entry, envir = dataViews)
    entry
}

# Row numbers as JSON: whole numbers, never in R's exponent form.
jsonCounts <- function(x) if (!length(x) || max(x) < .Machine$integer.max) as.character(as.integer(x)) else sprintf("%.0f", x)

# A column's texts as a JSON array, null for NA: joined into one string
# at once, and written cell by cell only where a cell is NA, since a new
# string for every cell took most of a page's time. `plain` texts
# (numbers, dates, logicals) hold nothing to escape.
jsonArray <- function(texts, plain = FALSE) {
    if (!length(texts)) return("[]")
    if (!plain) texts <- escapeStrings(texts)
    if (!anyNA(texts)) return(paste0("[\"", paste(texts, collapse = "\",\""), "\"]"))
    cells <- paste0("\"", texts, "\"")
    cells[is.na(texts)] <- "null"
    paste0("[", paste(cells, collapse = ","), "]")
}

# A number given as the request's argument, or NA: the session sends
# numbers, so the warning of an unreadable text is seldom paid for.
numberArgument <- function(x) {
    if (is.numeric(x) && length(x)) return(as.numeric(x[1L]))
    suppressWarnings(as.numeric(x)[1L])
}

# What a page's text depends on besides the data and the request: the
# digits R shows, its leaning away from exponents, the decimal mark of
# format(), and the time zone date-times are written in.
dataPageKey <- function(offset, limit, sort, desc, filter, exact)
    paste(offset, limit, if (is.null(sort)) 0L else sort, desc, filter, exact, getOption("digits"),
          getOption("scipen"), getOption("OutDec"), Sys.getenv("TZ"), sep = "\r")

# The pages kept with a view's data: every command ends with a state
# event, after which each open view asks for its pages again, and while
# the data stays identical() those are these. A few wide pages take the
# room of many narrow ones.
keptPages <- 8L
keptPageBytes <- 2e6
keepPage <- function(entry, key, page) {
    kept <- remember(entry$pages, key, page, keptPages)
    bytes <- cumsum(nchar(unlist(kept, use.names = FALSE), type = "bytes"))
    entry$pages <- kept[seq_len(max(1L, sum(bytes <= keptPageBytes)))]
}

# The data requests run as written, as the listing does: R's compiler,
# on for the user's code, compiled their functions as they were first
# used, 100 to 300 ms over the first pages of a session, and a page took
# no less for it afterwards.
uncompiled <- function(expr) {
    jit <- compiler::enableJIT(0L)
    on.exit(compiler::enableJIT(jit))
    expr
}

request("data", function(...) uncompiled(dataPage(...)))
dataPage <- function(expr, offset = 0L, limit = 200L, sort = NULL, desc = FALSE, filter = "",
                     reference = FALSE, exact = FALSE) {
    entry <- viewEntry(expr, isTRUE(reference))
    tbl <- entry$table
    offset <- numberArgument(offset)
    limit <- numberArgument(limit)
    if (is.na(offset) || offset < 0) stop("The offset must be a number of rows, 0 or more.", call. = FALSE)
    if (is.na(limit) || limit < 0) limit <- 0
    sort <- as.integer(numberArgument(sort))
    # A column that is no longer there sorts nothing: the columns of the
    # reply tell the grid what there is now.
    if (length(sort) != 1L || is.na(sort) || sort < 1L || sort > length(tbl$names)) sort <- NULL
    desc <- !is.null(sort) && isTRUE(as.logical(desc))
    filter <- if (is.character(filter) && length(filter) == 1L && !is.na(filter)) filter else ""
    exact <- isTRUE(exact)
    key <- dataPageKey(offset, limit, sort, desc, filter, exact)
    kept <- recall(entry$pages, key)
    if (!is.null(kept)) return(kept)
    head <- if (!is.null(sort) && !nzchar(filter)) sortedHead(entry, sort, desc, min(offset + limit, tbl$n))
    rows <- if (is.null(head)) arrangedRows(entry, sort, desc, filter)
    filtered <- if (is.null(rows)) tbl$n else rowCount(rows)
    count <- max(0, min(limit, filtered - offset))
    positions <- offset + seq_len(count)
    index <- if (!is.null(head)) head[positions] else if (is.null(rows)) positions else rowsAt(rows, positions)
    # Written as JSON here, as one string made once: the generic encoder
    # took longer than the page.
    page <- paste0("{\"total\":", jsonCounts(tbl$n), ",\"filtered\":", jsonCounts(filtered),
                   ",\"offset\":", jsonCounts(offset), ",\"rows\":[", .Call(pageCountsRoutine, index),
                   "],\"columns\":", entry$columnsJSON, ",\"cells\":[", tbl$cells(index, positions, exact), "]",
                   if (!is.null(tbl$rowNames) && count > 0) paste0(",\"rowNames\":", jsonArray(tbl$rowNames(index))),
                   "}")
    class(page) <- "veskJSON"
    keepPage(entry, key, page)
    page
}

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
        return(list(unique = length(seen), values = levelTexts(col)[top], counts = counts[top]))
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
request("profile", function(...) uncompiled(columnProfiles(...)))
columnProfiles <- function(expr, column = NULL) {
    entry <- viewEntry(expr)
    tbl <- entry$table
    one <- function(j) {
        key <- as.character(j)
        if (is.null(entry$profiles[[key]]))
            # A factor's profile counts its codes, in milliseconds.
            entry$profiles[[key]] <- heavy(jobKey(entry, "profile", j), if (is.factor(tbl$whole(j))) 0 else tbl$n,
                                           function() profileOf(tbl$names[j], tbl$types[j], tbl$whole(j)))
        entry$profiles[[key]]
    }
    if (is.null(column)) return(lapply(seq_along(tbl$names), one))
    j <- suppressWarnings(as.integer(column)[1L])
    if (length(j) != 1L || is.na(j) || j < 1L || j > length(tbl$names))
        stop("There is no such column.", call. = FALSE)
    one(j)
}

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
