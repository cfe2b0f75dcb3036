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
# object.size() of bare vectors: text by each, anything else once for
# each type and length, which is all its size depends on.
bareSizes <- function(part, type, size) {
    bytes <- numeric(length(part))
    text <- type == "character"
    if (any(text)) bytes[text] <- vapply(part[text], objectSize, 0, USE.NAMES = FALSE)
    other <- which(!text)
    if (length(other)) {
        group <- paste(type[other], size[other])
        leads <- !duplicated(group)
        bytes[other] <- vapply(part[other[leads]], objectSize, 0, USE.NAMES = FALSE)[match(group, group[leads])]
    }
    bytes
}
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
    bytes <- bareSizes(part, type, size)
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
        # A single whole number or truth value reads as format() writes
        # it alone, in one pass for all of them.
        if (kind == "integer" || kind == "logical") {
            single <- of[size[of] == 1L]
            if (length(single)) {
                summary[single] <- as.character(unlist(part[single], use.names = FALSE))
                summary[single][is.na(summary[single])] <- "NA"
                of <- setdiff(of, single)
            }
        }
        format1 <- if (kind == "character") formatText else if (kind == "raw") formatRaw else formatNumbers
        if (length(of)) summary[of] <- vapply(part[of], format1, "", USE.NAMES = FALSE)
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
    # The listing runs as written: R's compiler, on for the user's code,
    # would compile each of its functions on first use, which costs more
    # than it saves (a command making 10,000 objects paid about 0.2 s the
    # first time the listing went as changes).
    jit <- compiler::enableJIT(0L)
    on.exit(compiler::enableJIT(jit))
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
