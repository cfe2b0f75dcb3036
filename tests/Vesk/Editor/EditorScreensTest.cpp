/*
 * Draws editors with their marks in place and saves the pictures as PNG files in a screens folder
 * under the build directory, for a person to look at. The checks are deliberately coarse: a
 * picture must save, scripts must show enough different colours, and stacked editors must get the
 * height they ask for. No picture is compared with a stored one, so a change in looks does not
 * fail here.
 */
#include "BuildPaths.h"
#include "EditorTestHost.h"

#include "Preferences/AppAppearance.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

const char *const script = "# Load the data ----\n"
                           "library(stats)\n"
                           "#' Summarise a column\n"
                           "#' @param x a numeric vector\n"
                           "summarise <- function(x, na.rm = TRUE) {\n"
                           "  m <- mean(x, na.rm = na.rm)\n"
                           "  s <- sd(x, na.rm = na.rm)\n"
                           "  c(mean = m, sd = s, n = length(x)))\n"
                           "}\n"
                           "\n"
                           "# Fit ----\n"
                           "fit <- lm(mpg ~ wt + hp, data = mtcars)\n"
                           "summary(fit)$r.squared\n"
                           "values <- c(1L, 2.5e3, NA_real_, Inf)\n"
                           "label <- \"a long label that makes this line wrap round to a second row in the editor\"\n";

const char *const report = "---\n"
                           "title: \"Fuel economy\"\n"
                           "output: html_document\n"
                           "---\n"
                           "\n"
                           "# Results\n"
                           "\n"
                           "The cars weigh `r round(mean(mtcars$wt), 1)` tonnes on average.\n"
                           "\n"
                           "```{r fit, echo = FALSE}\n"
                           "fit <- lm(mpg ~ wt, data = mtcars)\n"
                           "coef(fit)\n"
                           "plot(mtcars$wt, mtcars$mpg\n"
                           "```\n"
                           "\n"
                           "```{python}\n"
                           "print('not R')\n"
                           "```\n";

QString screensFolder()
{
    // mkpath creates missing parents and also succeeds when the folder is already there. Its
    // result is not checked; a folder that could not be made shows up later, when saving the image
    // fails.
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

// A screen worth looking at has more than a background and one ink.
int colours(const QImage &image)
{
    // Looks at every second pixel of every second row, a quarter of the image: 640 by 420 pixels
    // give 320 * 210 = 67200 samples. The blended shades at the edges of letters count as colours
    // of their own.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

TEST(EditorScreens, ScriptsInLightAndDark)
{
    struct Case {
        const char *file;
        CodeLanguage language;
        const char *text;
        int breakpoint;
        int debugLine;
        // Counted from 1, as diagnostics are, so the code below subtracts 1 before it asks the
        // line index, which counts from 0. The caret is an offset into the text instead.
        int diagnosticLine;
        qint64 caret;
    };
    const Case cases[] = {
        {"editor-r", CodeLanguage::r, script, 6, 6, 8, 140},
        {"editor-rmd", CodeLanguage::rMarkdown, report, 11, 12, 13, 240},
    };
    for (AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
        // The appearance holds for the whole application, so it is set before the hosts are built
        // and put back to Light after the loop; otherwise later tests in the same process would
        // run in Dark.
        AppAppearances::apply(appearance);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.file);
            EditorHost host(QString::fromUtf8(c.text), c.language, EditorMode::document, test::editorConfiguration(),
                            {640, 420});
            host.view->setBreakpoints({c.breakpoint});
            host.view->setDebugLine(c.debugLine);
            EditorDiagnostics diagnostics;
            diagnostics.lines.insert(c.diagnosticLine, QStringLiteral("unexpected ')'"));
            const RLineIndex &lines = host.session().mirror().model().lines();
            const qint64 lineStart = lines.startOfLine(c.diagnosticLine - 1);
            const qint64 lineEnd = lines.rangeOfLine(c.diagnosticLine - 1, false).end();
            // Marks just the last character of the line's range, which in the script is the
            // surplus ")". The search match further down covers the first four characters of the
            // same line, so both marks appear side by side.
            diagnostics.underlines = {{lineEnd - 1, 1}};
            diagnostics.revision = 1;
            host.view->setDiagnostics(diagnostics);
            host.session().marks().setDecoration({{lineStart, 4}}, DecorationStyle::searchMatch);
            host.select({c.caret, 0});
            EditorHost::settle();
            // grab() paints the widget into a pixmap, so the picture does not depend on what else
            // is on the screen.
            const QImage image = host.view->grab().toImage();
            EXPECT_GT(colours(image), 20);
            const QString name = QStringLiteral("%1/%2-%3.png")
                                     .arg(screensFolder(), QString::fromLatin1(c.file),
                                          AppAppearances::rawValue(appearance));
            EXPECT_TRUE(image.save(name)) << name.toStdString();
        }
    }
    AppAppearances::apply(AppAppearance::Light);
}

TEST(EditorScreens, ConsoleAndDisplayEditors)
{
    AppAppearances::apply(AppAppearance::Light);
    QWidget window;
    // The layout belongs to the window, and adding a view to it makes the view the window's child,
    // so the views created with new are deleted by the window.
    auto *layout = new QVBoxLayout(&window);
    CodeEditorController consoleController;
    CodeEditorController cellController;
    auto *cell = new CodeEditorView(&cellController, test::editorConfiguration(), EditorMode::display);
    cell->setText(QStringLiteral("fit <- lm(mpg ~ wt, data = mtcars)\nsummary(fit)"));
    auto *console = new CodeEditorView(&consoleController, test::editorConfiguration(), EditorMode::console);
    console->setText(QStringLiteral("for (i in 1:3) {\n  print(i)\n}"));
    auto *empty = new CodeEditorView(&consoleController, test::editorConfiguration(), EditorMode::console);
    empty->setPlaceholder(QStringLiteral("Type R code…"));
    layout->addWidget(cell);
    layout->addWidget(console);
    layout->addWidget(empty);
    // Takes up the height left over in the window. Without it the layout could share that space
    // out among the editors, and the height checks below would no longer measure what the editors
    // asked for.
    layout->addStretch();
    window.resize(480, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EditorHost::settle();
    // These two modes size themselves to their content: the height must be the one the view
    // computes for the width it was given. That is only settled once the window has been shown and
    // laid out, hence the wait above.
    EXPECT_EQ(console->height(), console->heightForWidth(console->width()));
    EXPECT_EQ(cell->height(), cell->heightForWidth(cell->width()));
    const QImage image = window.grab().toImage();
    EXPECT_TRUE(image.save(screensFolder() + QStringLiteral("/editor-console-display-light.png")));
}
