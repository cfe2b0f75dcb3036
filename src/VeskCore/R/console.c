/* The kernel's console: R's own read-eval-print loop reads the user's code
 * through this reader, so the code runs at R's top level with no frame of
 * the kernel's between it and the global environment. Every line R asks
 * for comes here; the kernel's R functions decide what R reads:
 *
 *   consoleRead(prompt)    at a prompt of R's loop (hist = 1): the next
 *                          piece of the code being run, or the prompt to
 *                          show and read standard input under;
 *   consoleTake(line, p)   a line read at such a prompt: TRUE when it was
 *                          the application's own call at the top level,
 *                          run here and never seen by R's loop;
 *   inputStarted/Ended()   around a line that running code reads (hist = 0:
 *                          readline(), scan(), menu(), the graphics
 *                          engine's "Hit <Return>").
 *
 * Standard input is read here in blocks, not by readline, which took
 * each byte with two selects and a read (5 µs a byte: most of a request's
 * round trip, and 20 ms for a line of 4,000). What is read ahead waits for
 * the next line R asks for, and each line is echoed after its prompt as
 * readline echoed it: the application tells input from output by it.
 *
 * R's crash handler asks for its selection through the same reader, with
 * the fatal signal blocked: then only a fixed frame is written, so the
 * application knows that R itself crashed. Nothing else here calls R. */

#define R_INTERFACE_PTRS 1
#include <R.h>
#include <Rinternals.h>
#include <Rinterface.h>
#include <R_ext/GraphicsEngine.h> /* R_interrupts_suspended, R_interrupts_pending */
#include <R_ext/Rdynload.h>
#include <R_ext/eventloop.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int (*readOriginal)(const char *, unsigned char *, int, int);
static SEXP hooks = NULL; /* list(read, take, started, ended) */
static char *crashFrame = NULL;
static size_t crashFrameLength = 0;
static char *readyFrame = NULL;

static void writeAll(const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes += written;
        length -= (size_t)written;
    }
}

static int inFatalSignal(void)
{
    sigset_t blocked;
    if (sigprocmask(SIG_BLOCK, NULL, &blocked) != 0)
        return 0;
    return sigismember(&blocked, SIGSEGV) == 1 || sigismember(&blocked, SIGBUS) == 1 ||
           sigismember(&blocked, SIGILL) == 1 || sigismember(&blocked, SIGFPE) == 1;
}

/* Calls hook `index` with up to two arguments; NULL when it failed. With
 * `shielded`, an interrupt that comes meanwhile waits, still pending, for
 * the code R runs next: the kernel's bookkeeping is never cut short, and
 * the interrupt reaches the user's code it was meant for. */
static SEXP callHook(int index, SEXP first, SEXP second, int shielded)
{
    Rboolean suspended = R_interrupts_suspended;
    if (shielded)
        R_interrupts_suspended = TRUE;
    SEXP call;
    if (first == NULL)
        call = PROTECT(lang1(VECTOR_ELT(hooks, index)));
    else if (second == NULL)
        call = PROTECT(lang2(VECTOR_ELT(hooks, index), first));
    else
        call = PROTECT(lang3(VECTOR_ELT(hooks, index), first, second));
    int failed = 0;
    SEXP value = R_tryEval(call, R_GlobalEnv, &failed);
    UNPROTECT(1);
    if (shielded)
        R_interrupts_suspended = suspended;
    return failed ? NULL : value;
}

/* What has been read of standard input and not yet given to R. */
static char input[1 << 16];
static size_t inputStart = 0, inputEnd = 0;
static int inputEnded = 0;
/* The last line given did not fit R's buffer: its rest follows without
 * the prompt again, its echo going on, as R's loop and readline() ask for
 * it. */
static int midLine = 0;

/* A whole line is there to give, or as much of one as R's buffer of
 * `length` takes, or the rest before the end of input. */
static int lineReady(int length)
{
    size_t held = inputEnd - inputStart;
    return inputEnded || held >= (size_t)length - 1 || memchr(input + inputStart, '\n', held) != NULL;
}

static void readMore(void)
{
    if (inputStart > 0) {
        memmove(input, input + inputStart, inputEnd - inputStart);
        inputEnd -= inputStart;
        inputStart = 0;
    }
    if (inputEnd == sizeof input)
        return;
    ssize_t got = read(STDIN_FILENO, input + inputEnd, sizeof input - inputEnd);
    if (got > 0)
        inputEnd += (size_t)got;
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        inputEnded = 1;
}

/* R's own wait at its prompt: the event handlers of packages (graphics
 * windows, later's callbacks) run meanwhile, and an interrupt returns to
 * the top level. */
static void waitForLine(int length)
{
    while (!lineReady(length)) {
        fd_set *what = R_checkActivityEx(R_wait_usec > 0 ? R_wait_usec : -1, 0, onintrNoResume);
        R_runHandlers(R_InputHandlers, what);
        if (what != NULL && FD_ISSET(STDIN_FILENO, what))
            readMore();
    }
}

/* Shows `prompt`, then gives R the next line (through its line feed, at
 * most length - 1 bytes) and echoes it; 0 at the end of input. */
static int readLine(const char *prompt, unsigned char *buffer, int length)
{
    if (length < 2 || R_InputHandlers == NULL)
        return readOriginal(prompt, buffer, length, 1);
    fflush(stdout);
    if (!midLine)
        writeAll(prompt, strlen(prompt));
    waitForLine(length);
    size_t held = inputEnd - inputStart;
    if (held == 0) {
        midLine = 0;
        return 0;
    }
    const char *start = input + inputStart;
    const char *feed = memchr(start, '\n', held);
    size_t size = feed ? (size_t)(feed - start) + 1 : held;
    if (size > (size_t)length - 1)
        size = (size_t)length - 1;
    memcpy(buffer, start, size);
    inputStart += size;
    int whole = size > 0 && buffer[size - 1] == '\n';
    /* The last line before the end of input ends as a whole one. */
    if (!whole && inputEnded && inputStart == inputEnd && size < (size_t)length - 1) {
        buffer[size++] = '\n';
        whole = 1;
    }
    buffer[size] = '\0';
    midLine = !whole;
    writeAll((const char *)buffer, whole ? size - 1 : size);
    if (whole)
        writeAll("\n", 1);
    return 1;
}

static int copyLine(const char *text, unsigned char *buffer, int length)
{
    size_t size = strlen(text);
    if (length < 2)
        return 0;
    if (size > (size_t)length - 1)
        size = (size_t)length - 1;
    memcpy(buffer, text, size);
    buffer[size] = '\0';
    return 1;
}

/* R's loop asks at its own top-level prompt (not a browser's, not the
 * continuation of an unfinished line). */
static int atTopLevelPrompt(const char *prompt)
{
    SEXP option = GetOption1(install("prompt"));
    return TYPEOF(option) == STRSXP && XLENGTH(option) == 1 && strcmp(prompt, CHAR(STRING_ELT(option, 0))) == 0;
}

static int readConsole(const char *prompt, unsigned char *buffer, int length, int history)
{
    if (!history && inFatalSignal()) {
        if (crashFrame)
            writeAll(crashFrame, crashFrameLength);
        return readOriginal(prompt, buffer, length, history);
    }
    /* While R reads the kernel, R reads as it always does. */
    if (hooks == NULL)
        return readOriginal(prompt, buffer, length, history);
    if (!history) {
        callHook(2, NULL, NULL, 1);
        int got = readLine(prompt, buffer, length);
        callHook(3, NULL, NULL, 1);
        return got;
    }
    for (;;) {
        SEXP promptText = PROTECT(mkString(prompt));
        SEXP answer = callHook(0, promptText, NULL, 1);
        /* c(kind, text): "feed" gives R the text, "read" shows the text as
         * the prompt and reads standard input. */
        if (answer == NULL || TYPEOF(answer) != STRSXP || XLENGTH(answer) != 2) {
            UNPROTECT(1);
            /* The kernel failed to say what R reads (R is short of memory,
             * its error is on standard error): at R's own prompt the
             * application still hears that R waits, rather than a prompt
             * it never takes for R's. */
            if (readyFrame && atTopLevelPrompt(prompt))
                return readLine(readyFrame, buffer, length);
            return readLine(prompt, buffer, length);
        }
        PROTECT(answer);
        const char *kind = CHAR(STRING_ELT(answer, 0));
        if (strcmp(kind, "feed") == 0) {
            int got = copyLine(translateCharUTF8(STRING_ELT(answer, 1)), buffer, length);
            UNPROTECT(2);
            return got;
        }
        const char *shown = translateChar(STRING_ELT(answer, 1));
        /* An interrupt that came while the run was being settled was for
         * the run, which is over: the next call of the application's must
         * not take it. */
        if (readyFrame && strcmp(shown, readyFrame) == 0)
            R_interrupts_pending = 0;
        int got = readLine(shown, buffer, length);
        UNPROTECT(2);
        if (!got)
            return 0;
        SEXP line = PROTECT(mkCharCE((const char *)buffer, CE_UTF8));
        SEXP lineText = PROTECT(ScalarString(line));
        SEXP promptAgain = PROTECT(mkString(prompt));
        /* The application's requests may be interrupted. */
        SEXP taken = callHook(1, lineText, promptAgain, 0);
        /* An application's call cut short (an interrupt) was still its own:
         * R's loop must not run it again. */
        int ours = taken != NULL ? TYPEOF(taken) == LGLSXP && XLENGTH(taken) == 1 && LOGICAL(taken)[0] == TRUE
                                 : strncmp((const char *)buffer, ".vesk$", 6) == 0 && strncmp(prompt, "Browse[", 7) != 0;
        UNPROTECT(3);
        if (!ours)
            return got;
    }
}

static char *copyText(char *old, const char *text)
{
    free(old);
    size_t size = strlen(text) + 1;
    char *copy = malloc(size);
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

/* Installed as soon as the kernel's library is loaded, with only the
 * frame that tells R's crash: a crash while R still reads the kernel is
 * said as one. */
SEXP veskWatchCrash(SEXP frame)
{
    if (TYPEOF(frame) != STRSXP || XLENGTH(frame) != 1)
        error("The console needs the crash frame.");
    crashFrame = copyText(crashFrame, CHAR(STRING_ELT(frame, 0)));
    crashFrameLength = crashFrame ? strlen(crashFrame) : 0;
    if (readOriginal == NULL) {
        readOriginal = ptr_R_ReadConsole;
        ptr_R_ReadConsole = readConsole;
    }
    return R_NilValue;
}

SEXP veskInstallConsole(SEXP functions, SEXP frame, SEXP ready)
{
    if (TYPEOF(functions) != VECSXP || XLENGTH(functions) != 4 || TYPEOF(frame) != STRSXP || XLENGTH(frame) != 1 ||
        TYPEOF(ready) != STRSXP || XLENGTH(ready) != 1)
        error("The console needs four functions, the crash frame and the ready prompt.");
    if (hooks != NULL)
        R_ReleaseObject(hooks);
    hooks = functions;
    R_PreserveObject(hooks);
    crashFrame = copyText(crashFrame, CHAR(STRING_ELT(frame, 0)));
    crashFrameLength = crashFrame ? strlen(crashFrame) : 0;
    readyFrame = copyText(readyFrame, CHAR(STRING_ELT(ready, 0)));
    if (readOriginal == NULL) {
        readOriginal = ptr_R_ReadConsole;
        ptr_R_ReadConsole = readConsole;
    }
    return R_NilValue;
}

/* Frames go straight to the stream the application reads, past sink() and
 * capture.output(), after what R itself has written so far. */
SEXP veskWriteFrame(SEXP pieces)
{
    if (TYPEOF(pieces) != STRSXP || XLENGTH(pieces) < 1)
        error("A frame is texts.");
    R_xlen_t count = XLENGTH(pieces);
    const char **bytes = (const char **)R_alloc((size_t)count, sizeof *bytes);
    size_t *sizes = (size_t *)R_alloc((size_t)count, sizeof *sizes);
    size_t total = 0;
    for (R_xlen_t i = 0; i < count; ++i) {
        if (STRING_ELT(pieces, i) == NA_STRING)
            error("A frame has no NA.");
        bytes[i] = translateCharUTF8(STRING_ELT(pieces, i));
        sizes[i] = strlen(bytes[i]);
        total += sizes[i];
    }
    /* One write, so that a frame reaches the application in one piece
     * where the pipe takes it. */
    char *frame = R_alloc(total + 1, 1);
    size_t at = 0;
    for (R_xlen_t i = 0; i < count; ++i) {
        memcpy(frame + at, bytes[i], sizes[i]);
        at += sizes[i];
    }
    fflush(stdout);
    writeAll(frame, total);
    return R_NilValue;
}
