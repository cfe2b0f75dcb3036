#include "PathText.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(PathText, AbbreviatesOnlyTheHomeFolder)
{
    struct Case {
        const char *path;
        const char *home;
        const char *expected;
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/x/y.R", "/home/ann", "~/x/y.R"},
        {"/home/ann/", "/home/ann", "~/"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/home/annex", "/home/ann", "/home/annex"},
        {"/home", "/home/ann", "/home"},
        {"/srv/home/ann/x", "/home/ann", "/srv/home/ann/x"},
        {"/home/ann/x", "/home/ann/", "~/x"},
        {"/x", "/", "/x"},
        {"/home/ann/x", "", "/home/ann/x"},
        {"", "/home/ann", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with home " + c.home);
        EXPECT_EQ(PathText::abbreviatingHome(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.expected));
    }
}
