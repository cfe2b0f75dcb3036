/*
 * Checks which R expressions count as a plain reference: a name, perhaps with a namespace,
 * followed by $, @ or [[ ]] steps with constant indices. Calls, operators, assignments, single
 * brackets and computed indices are refused. One table holds both groups, and the text of a row
 * also names it in a failure.
 */
#include "R/RReference.h"

#include <gtest/gtest.h>

using vesk::RReference::isPlainReference;

TEST(RReference, PlainReferenceTable)
{
    struct Case { const char *text; bool plain; };
    // Many rows differ from another in one detail. Blanks and a comment may follow the reference,
    // but a line break between $ and the name is refused. The index 2L is a constant, while i
    // would have to be evaluated. TRUE fails bare and passes in backquotes, and a quoted text can
    // start a reference only in front of :: or the like.
    const Case cases[] = {
        // Accepted forms.
        {"df", true},
        {"df$col", true},
        {"results[[\"model\"]]", true},
        {"stats::lm", true},
        {"stats:::lm", true},
        {"df   ", true},
        {"  df\n", true},
        {"df # the data", true},
        {"df$col#note", true},
        {"x@slot", true},
        {"df $ col", true},
        {"df$`my col`", true},
        {"df$\"my col\"", true},
        {"df[[1, \"a\"]]", true},
        {"df[[ 1 , 'a' ]]", true},
        {"l[[2L]][[\"x\"]]$y", true},
        {"l[[.5]]", true},
        {"l[[5.]]", true},
        {"l[[1e3]]", true},
        {"l[[1E-3L]]", true},
        {"l[['']]", true},
        {"l[[\"a\\\"b\"]]", true},
        {"\"stats\"::lm", true},
        {"'stats' :: \"lm\"", true},
        {"stats::`my fn`", true},
        {"`TRUE`", true},
        {"`NULL`$x", true},
        {"`a\\`b`", true},
        {"\xc3\xa9t\xc3\xa9", true},
        {"donn\xc3\xa9" "es$x", true},
        {".x", true},
        {"..", true},
        {"a.b_c1", true},
        // Rejected forms.
        {"", false},
        {"   ", false},
        {"df(", false},
        {"f()", false},
        {"df[1]", false},
        {"df[[1]", false},
        {"df + 1", false},
        {"df$col <- 1", false},
        {"df; x", false},
        {"df\nx", false},
        {"df$\ncol", false},
        {"TRUE", false},
        {"NULL", false},
        {"df$TRUE", false},
        {"df[[i]]", false},
        {"df[[]]", false},
        {"df[[1,]]", false},
        {"l[[.]]", false},
        {"l[[1e]]", false},
        {"l[[0x10]]", false},
        {"\"stats\"", false},
        {"\"stats\"$x", false},
        {"stats::", false},
        {"stats::f(1)", false},
        {"df$", false},
        {"df@", false},
        {"\"abc", false},
        {"`abc", false},
        {"``", false},
        {"1x", false},
        {"_x", false},
        {".1x", false},
        {"df x", false},
        {"df$col$`a`(1)", false},
        {"-df", false},
        {"df[[\"a\"]]]", false},
        {"l[['a\\']]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Escapes in the table are resolved by C++ first: the last row reaches the function with
        // one backslash before the quote, so its string never ends.
        EXPECT_EQ(isPlainReference(QString::fromUtf8(c.text)), c.plain);
    }
}
