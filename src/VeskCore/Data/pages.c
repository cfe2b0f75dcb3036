/* The cells of a data page as JSON arrays, written straight from a
 * column's values: R made a string for every cell, then joined them, and
 * that took most of a page's time. Each writer gives exactly the text the
 * kernel's R functions give for the same cells (cellTexts, shownDoubles,
 * factorTexts, dateTexts, escapeStrings): a string for each cell, null
 * for NA. Where a column holds what only R writes right (text that is not
 * valid UTF-8, days beyond the calendar's arithmetic), a writer answers
 * NULL and the kernel writes that page in R. */

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h> /* R_strtod */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    char *bytes;
    size_t length;
    size_t capacity;
} Text;

static void reserve(Text *text, size_t more)
{
    if (text->length + more <= text->capacity)
        return;
    size_t capacity = text->capacity ? text->capacity : 4096;
    while (capacity < text->length + more)
        capacity *= 2;
    /* R_alloc'd memory goes with the call, also when R errors. */
    char *grown = R_alloc(capacity, 1);
    if (text->length)
        memcpy(grown, text->bytes, text->length);
    text->bytes = grown;
    text->capacity = capacity;
}

static void append(Text *text, const char *bytes, size_t length)
{
    reserve(text, length);
    memcpy(text->bytes + text->length, bytes, length);
    text->length += length;
}

static void appendChar(Text *text, char c)
{
    reserve(text, 1);
    text->bytes[text->length++] = c;
}

static SEXP finish(Text *text)
{
    appendChar(text, ']');
    return ScalarString(mkCharLenCE(text->bytes, (int)text->length, CE_UTF8));
}

static void separate(Text *text, R_xlen_t i)
{
    appendChar(text, i == 0 ? '[' : ',');
}

static void appendQuoted(Text *text, const char *bytes)
{
    appendChar(text, '"');
    append(text, bytes, strlen(bytes));
    appendChar(text, '"');
}

/* A whole number in decimal digits, as "%ld" writes it, with at least
 * `width` digits (zeros before it): printf took most of a page's
 * whole numbers and dates. */
static void appendWhole(Text *text, long value, int width)
{
    char digits[24];
    int count = 0;
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (count < width)
        digits[count++] = '0';
    reserve(text, (size_t)count + 1);
    if (value < 0)
        text->bytes[text->length++] = '-';
    while (count > 0)
        text->bytes[text->length++] = digits[--count];
}

/* Strict UTF-8, as R's validUTF8() has it. */
static int validUTF8(const unsigned char *s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        unsigned int code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return 0;
        }
        if (i + extra >= n)
            return 0;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return 0;
        i += extra + 1;
    }
    return 1;
}

/* One text as a JSON string; 0 when it is not valid UTF-8 (R mends it)
 * or bytes. Native text is UTF-8: the kernel asks only in a UTF-8 R. */
static int appendString(Text *text, SEXP element)
{
    cetype_t encoding = getCharCE(element);
    if (encoding == CE_BYTES)
        return 0;
    const char *bytes = encoding == CE_LATIN1 ? translateCharUTF8(element) : CHAR(element);
    size_t n = strlen(bytes);
    if (!validUTF8((const unsigned char *)bytes, n))
        return 0;
    reserve(text, n + 2);
    appendChar(text, '"');
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\')
            continue;
        append(text, bytes + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            char escaped[2] = {'\\', (char)c};
            append(text, escaped, 2);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            append(text, escaped, 6);
        }
    }
    append(text, bytes + run, n - run);
    appendChar(text, '"');
    return 1;
}

/* The element a 1-based row number picks, or -1 past the end (NA, as
 * R's indexing gives). `rows` is NULL for every element. */
static R_xlen_t pick(SEXP rows, R_xlen_t i, R_xlen_t length)
{
    double row;
    if (rows == R_NilValue)
        return i;
    if (TYPEOF(rows) == INTSXP) {
        int r = INTEGER(rows)[i];
        if (r == NA_INTEGER)
            return -1;
        row = r;
    } else {
        row = REAL(rows)[i];
        if (ISNAN(row))
            return -1;
    }
    if (row < 1 || row > (double)length)
        return -1;
    return (R_xlen_t)row - 1;
}

static R_xlen_t picked(SEXP x, SEXP rows)
{
    return rows == R_NilValue ? XLENGTH(x) : XLENGTH(rows);
}

static int rowsUsable(SEXP rows)
{
    return rows == R_NilValue || TYPEOF(rows) == INTSXP || TYPEOF(rows) == REALSXP;
}

/* Doubles with the fewest of 15, 16 or 17 significant digits that R
 * reads back as the same number; NaN, Inf and -Inf as R writes them. */
static void appendExactDouble(Text *text, double v)
{
    char buffer[40];
    if (isnan(v)) {
        appendQuoted(text, "NaN");
        return;
    }
    if (!isfinite(v)) {
        appendQuoted(text, v > 0 ? "Inf" : "-Inf");
        return;
    }
    /* A negative zero reads as R prints it: 0. */
    if (v == 0)
        v = 0;
    for (int digits = 15; digits <= 17; ++digits) {
        snprintf(buffer, sizeof buffer, "%.*g", digits, v);
        if (digits == 17 || R_strtod(buffer, NULL) == v)
            break;
    }
    appendQuoted(text, buffer);
}

/* Text, whole numbers, truth values and doubles with all their digits;
 * 0 where R writes the column. */
static int writeCells(Text *text, SEXP x, SEXP rows)
{
    R_xlen_t n = picked(x, rows);
    R_xlen_t length = XLENGTH(x);
    for (R_xlen_t i = 0; i < n; ++i) {
        separate(text, i);
        R_xlen_t at = pick(rows, i, length);
        switch (TYPEOF(x)) {
        case STRSXP: {
            SEXP element = at < 0 ? NA_STRING : STRING_ELT(x, at);
            if (element == NA_STRING)
                append(text, "null", 4);
            else if (!appendString(text, element))
                return 0;
            break;
        }
        case INTSXP: {
            int v = at < 0 ? NA_INTEGER : INTEGER(x)[at];
            if (v == NA_INTEGER) {
                append(text, "null", 4);
            } else {
                appendChar(text, '"');
                appendWhole(text, v, 1);
                appendChar(text, '"');
            }
            break;
        }
        case LGLSXP: {
            int v = at < 0 ? NA_LOGICAL : LOGICAL(x)[at];
            if (v == NA_LOGICAL)
                append(text, "null", 4);
            else
                appendQuoted(text, v ? "TRUE" : "FALSE");
            break;
        }
        case REALSXP: {
            double v = at < 0 ? NA_REAL : REAL(x)[at];
            if (ISNA(v))
                append(text, "null", 4);
            else
                appendExactDouble(text, v);
            break;
        }
        default:
            return 0;
        }
    }
    return 1;
}

/* A writer's column as one JSON array: R_NilValue where R writes it. */
static SEXP column(Text *text, R_xlen_t n, int written)
{
    if (!written)
        return R_NilValue;
    if (n == 0)
        return mkString("[]");
    return finish(text);
}

SEXP veskPageCells(SEXP x, SEXP rows)
{
    if (!rowsUsable(rows))
        error("Rows are row numbers.");
    Text text = {NULL, 0, 0};
    return column(&text, picked(x, rows), writeCells(&text, x, rows));
}

/* Doubles as R prints them together: `decimals` after the point, in
 * fixed notation or (with `exponent`) scientific, as format.info() found
 * for the finite ones; the others as cellTexts() writes them. */
static int writeDoubles(Text *text, SEXP x, SEXP rows, int places, int scientific)
{
    R_xlen_t n = picked(x, rows);
    R_xlen_t length = XLENGTH(x);
    /* A double in fixed notation may have 309 digits before its point. */
    size_t size = (size_t)places + 340;
    char *buffer = R_alloc(size, 1);
    for (R_xlen_t i = 0; i < n; ++i) {
        separate(text, i);
        R_xlen_t at = pick(rows, i, length);
        double v = at < 0 ? NA_REAL : REAL(x)[at];
        if (ISNA(v)) {
            append(text, "null", 4);
        } else if (!isfinite(v)) {
            appendExactDouble(text, v);
        } else {
            /* R prints a negative zero without its sign. */
            snprintf(buffer, size, scientific ? "%.*e" : "%.*f", places, v == 0 ? 0.0 : v);
            appendQuoted(text, buffer);
        }
    }
    return 1;
}

static int usablePlaces(int places, int scientific)
{
    return places != NA_INTEGER && places >= 0 && places <= 350 && scientific != NA_LOGICAL;
}

SEXP veskPageDoubles(SEXP x, SEXP rows, SEXP decimals, SEXP exponent)
{
    if (TYPEOF(x) != REALSXP || !rowsUsable(rows))
        error("Doubles and row numbers.");
    int places = asInteger(decimals);
    int scientific = asLogical(exponent);
    if (!usablePlaces(places, scientific))
        error("The decimals are a count.");
    Text text = {NULL, 0, 0};
    return column(&text, picked(x, rows), writeDoubles(&text, x, rows, places, scientific));
}

/* A factor's cells: the level each code stands for, "NA" for a level
 * that is NA, null for a missing code. */
static int writeFactor(Text *text, SEXP codes, SEXP rows, SEXP levels)
{
    R_xlen_t n = picked(codes, rows);
    R_xlen_t length = XLENGTH(codes);
    R_xlen_t count = XLENGTH(levels);
    for (R_xlen_t i = 0; i < n; ++i) {
        separate(text, i);
        R_xlen_t at = pick(rows, i, length);
        int code = at < 0 ? NA_INTEGER : INTEGER(codes)[at];
        if (code == NA_INTEGER || code < 1 || code > count) {
            append(text, "null", 4);
            continue;
        }
        SEXP level = STRING_ELT(levels, code - 1);
        if (level == NA_STRING)
            appendQuoted(text, "NA");
        else if (!appendString(text, level))
            return 0;
    }
    return 1;
}

SEXP veskPageFactor(SEXP codes, SEXP rows, SEXP levels)
{
    if (TYPEOF(codes) != INTSXP || TYPEOF(levels) != STRSXP || !rowsUsable(rows))
        error("Codes, row numbers and levels.");
    Text text = {NULL, 0, 0};
    return column(&text, picked(codes, rows), writeFactor(&text, codes, rows, levels));
}

/* Days since 1970 as "YYYY-MM-DD" by the proleptic Gregorian calendar,
 * as dateTexts() has it: for whole days within 3e7 of the epoch. */
static int writeDates(Text *text, SEXP x, SEXP rows)
{
    R_xlen_t n = picked(x, rows);
    R_xlen_t length = XLENGTH(x);
    for (R_xlen_t i = 0; i < n; ++i) {
        separate(text, i);
        R_xlen_t at = pick(rows, i, length);
        double v;
        if (TYPEOF(x) == INTSXP) {
            int d = at < 0 ? NA_INTEGER : INTEGER(x)[at];
            v = d == NA_INTEGER ? NA_REAL : d;
        } else {
            v = at < 0 ? NA_REAL : REAL(x)[at];
        }
        if (ISNAN(v)) {
            append(text, "null", 4);
            continue;
        }
        double days = floor(v);
        if (!isfinite(days) || fabs(days) >= 3e7)
            return 0;
        long z = (long)days + 719468L;
        long era = (z >= 0 ? z : z - 146096L) / 146097L;
        long dayOfEra = z - era * 146097L;
        long yearOfEra = (dayOfEra - dayOfEra / 1460L + dayOfEra / 36524L - dayOfEra / 146096L) / 365L;
        long dayOfYear = dayOfEra - (365L * yearOfEra + yearOfEra / 4L - yearOfEra / 100L);
        long shifted = (5L * dayOfYear + 2L) / 153L;
        long day = dayOfYear - (153L * shifted + 2L) / 5L + 1L;
        long month = shifted < 10L ? shifted + 3L : shifted - 9L;
        long year = yearOfEra + era * 400L + (month <= 2L);
        appendChar(text, '"');
        appendWhole(text, year, 1);
        appendChar(text, '-');
        appendWhole(text, month, 2);
        appendChar(text, '-');
        appendWhole(text, day, 2);
        appendChar(text, '"');
    }
    return 1;
}

SEXP veskPageDates(SEXP x, SEXP rows)
{
    if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || !rowsUsable(rows))
        error("Days and row numbers.");
    Text text = {NULL, 0, 0};
    return column(&text, picked(x, rows), writeDates(&text, x, rows));
}

/* True when `x` has exactly the classes given, in order. */
static int classIs(SEXP x, const char *first, const char *second)
{
    SEXP klass = getAttrib(x, R_ClassSymbol);
    R_xlen_t n = second ? 2 : 1;
    if (TYPEOF(klass) != STRSXP || XLENGTH(klass) != n)
        return 0;
    if (strcmp(CHAR(STRING_ELT(klass, 0)), first) != 0)
        return 0;
    return !second || strcmp(CHAR(STRING_ELT(klass, 1)), second) == 0;
}

/* One column of a page by its class, as the kernel's compiledColumnJSON()
 * picks a writer; 0 where R writes it. `places` is what format.info()
 * gave for a double column shown as R prints it: -1 for one with no
 * finite value (written with all its digits), NA where R writes it. */
static int writeColumn(Text *text, SEXP x, SEXP rows, int exact, int places, int scientific)
{
    if (getAttrib(x, R_DimSymbol) != R_NilValue)
        return 0;
    if (getAttrib(x, R_ClassSymbol) == R_NilValue) {
        switch (TYPEOF(x)) {
        case STRSXP:
        case INTSXP:
        case LGLSXP: return writeCells(text, x, rows);
        case REALSXP:
            if (exact || places == -1)
                return writeCells(text, x, rows);
            return usablePlaces(places, scientific) && writeDoubles(text, x, rows, places, scientific);
        default: return 0;
        }
    }
    if ((classIs(x, "factor", NULL) || classIs(x, "ordered", "factor")) && TYPEOF(x) == INTSXP) {
        SEXP levels = getAttrib(x, R_LevelsSymbol);
        return TYPEOF(levels) == STRSXP && writeFactor(text, x, rows, levels);
    }
    if (classIs(x, "Date", NULL) && (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP))
        return writeDates(text, x, rows);
    return 0;
}

/* A page of every column of a data frame at once: one JSON array per
 * column, NA for those R writes. `formats` holds each column's decimals
 * and exponent (see writeColumn), two integers a column. */
SEXP veskPageFrame(SEXP frame, SEXP rows, SEXP exact, SEXP formats)
{
    if (TYPEOF(frame) != VECSXP || !rowsUsable(rows) || TYPEOF(formats) != INTSXP ||
        XLENGTH(formats) != 2 * XLENGTH(frame))
        error("Columns, row numbers and their formats.");
    R_xlen_t columns = XLENGTH(frame);
    int all = asLogical(exact) == TRUE;
    SEXP out = PROTECT(allocVector(STRSXP, columns));
    for (R_xlen_t j = 0; j < columns; ++j) {
        SEXP x = VECTOR_ELT(frame, j);
        Text text = {NULL, 0, 0};
        int written = writeColumn(&text, x, rows, all, INTEGER(formats)[2 * j], INTEGER(formats)[2 * j + 1]);
        SEXP cells = column(&text, picked(x, rows), written);
        SET_STRING_ELT(out, j, cells == R_NilValue ? NA_STRING : STRING_ELT(cells, 0));
    }
    UNPROTECT(1);
    return out;
}

/* Row numbers as JSON, joined with commas: whole numbers, never in R's
 * exponent form, as jsonCounts() writes them. */
SEXP veskPageCounts(SEXP x)
{
    if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)
        error("Row numbers.");
    Text text = {NULL, 0, 0};
    R_xlen_t n = XLENGTH(x);
    char buffer[400];
    if (n == 0)
        return mkString("");
    for (R_xlen_t i = 0; i < n; ++i) {
        if (i > 0)
            appendChar(&text, ',');
        double v = TYPEOF(x) == INTSXP ? INTEGER(x)[i] : REAL(x)[i];
        if (fabs(v) < 1e15 && v == floor(v)) {
            appendWhole(&text, (long)v, 1);
        } else {
            snprintf(buffer, sizeof buffer, "%.0f", v);
            append(&text, buffer, strlen(buffer));
        }
    }
    return ScalarString(mkCharLenCE(text.bytes, (int)text.length, CE_UTF8));
}
