/* The kernel's native library, which R loads into itself when the kernel
 * starts: the console R's loop reads through (console.c), what makes the
 * R processes it forks end with it (forks.c) and the writers of the data
 * pages' cells (Data/pages.c). This file is its entry: the
 * routines the kernel's R sections call by name. */

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

/* console.c */
SEXP veskWatchCrash(SEXP frame);
SEXP veskInstallConsole(SEXP functions, SEXP frame, SEXP ready);
SEXP veskWriteFrame(SEXP pieces);

/* forks.c */
SEXP veskGuardFork(SEXP parent);
SEXP veskEndFork(SEXP pid);

/* Data/pages.c: the cells of a data page as JSON. */
SEXP veskPageCells(SEXP x, SEXP rows);
SEXP veskPageDoubles(SEXP x, SEXP rows, SEXP decimals, SEXP exponent);
SEXP veskPageFactor(SEXP codes, SEXP rows, SEXP levels);
SEXP veskPageDates(SEXP x, SEXP rows);
SEXP veskPageFrame(SEXP frame, SEXP rows, SEXP exact, SEXP formats);
SEXP veskPageCounts(SEXP x);

static const R_CallMethodDef methods[] = {
    {"watchCrash", (DL_FUNC)&veskWatchCrash, 1},
    {"install", (DL_FUNC)&veskInstallConsole, 3},
    {"writeFrame", (DL_FUNC)&veskWriteFrame, 1},
    {"guardFork", (DL_FUNC)&veskGuardFork, 1},
    {"endFork", (DL_FUNC)&veskEndFork, 1},
    {"pageCells", (DL_FUNC)&veskPageCells, 2},
    {"pageDoubles", (DL_FUNC)&veskPageDoubles, 4},
    {"pageFactor", (DL_FUNC)&veskPageFactor, 3},
    {"pageDates", (DL_FUNC)&veskPageDates, 2},
    {"pageFrame", (DL_FUNC)&veskPageFrame, 4},
    {"pageCounts", (DL_FUNC)&veskPageCounts, 1},
    {NULL, NULL, 0},
};

void R_init_veskkernel(DllInfo *info)
{
    R_registerRoutines(info, NULL, methods, NULL, NULL);
    R_useDynamicSymbols(info, FALSE);
}
