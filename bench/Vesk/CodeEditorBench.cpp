// The code editor next to a plain QPlainTextEdit without styling on the same
// 50,000-line R file in the same run: opening until the first screen is
// painted, and one typed character at line 25,000 until its repaint is done;
// and one typed quote that turns the rest of the fully styled file into a
// string, near the top and at line 25,000.
// Widgets run on the offscreen platform. Under
// `valgrind --tool=callgrind --instr-atstart=no` the keystroke cases count
// the instructions of their keystrokes alone, a figure the machine's load
// does not move.
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/EditorTheme.h"
#include "Editor/VeskTextView.h"
#include "Panes/EditorDocument.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

constexpr int lineCount = 50000;
const EditorConfiguration configuration(13, 2, true, true, true, true);
const EditorConfiguration withoutClosing(13, 2, true, true, true, false);

QString script()
{
    static const QString text = [] {
        const char *const block[] = {
            "# Section %1 ----",
            "#' Summarise column %1",
            "#' @param x a numeric vector",
            "summarise_%1 <- function(x, na.rm = TRUE) {",
            "  m <- mean(x, na.rm = na.rm) # the mean",
            "  label <- paste0(\"column \", %1, \": \", format(m, digits = 3))",
            "  if (is.na(m)) stop(\"no values in \", sQuote(\"x\")) else m",
            "}",
            "values_%1 <- c(1L, 2.5e3, NA_real_, Inf, %1)",
            "result <- lapply(split(mtcars, mtcars$cyl), function(d) lm(mpg ~ wt, data = d))",
        };
        QString out;
        for (int line = 0; line < lineCount; ++line)
            out += QString::fromLatin1(block[line % 10]).replace(QLatin1String("%1"), QString::number(line / 10)) +
                   QLatin1Char('\n');
        return out;
    }();
    return text;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Counts the paints of a viewport, to wait for the one an edit causes, and
// the area they cover.
struct PaintCounter : QObject {
    int paints = 0;
    double area = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                area += double(rect.width()) * rect.height();
        }
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The editor under test, bound as a script's tab binds it: the script
// hears of each edit and reads the text from the editor when it is asked
// for, and its edited state is checked at each keystroke, as the tab's dot
// does.
struct CodeEditor {
    EditorDocument script{std::nullopt, QString(), std::nullopt, 1};
    CodeEditorView view;

    explicit CodeEditor(const EditorConfiguration &chosen = configuration) : view(&script.controller(), chosen)
    {
        QObject::connect(&view, &CodeEditorView::textEdited, &view, [this] {
            script.editorTextChanged();
            benchmark::DoNotOptimize(script.needsSave());
        });
        view.resize(900, 700);
        view.show();
    }
    QPlainTextEdit *edit() const { return view.session()->textView(); }
    void load(const QString &text)
    {
        script.setText(text);
        view.setText(text);
    }
};

// The reference: a plain text edit with the editor's font, unstyled.
struct PlainEditor {
    QPlainTextEdit edit_;

    PlainEditor()
    {
        edit_.setFont(EditorTheme(configuration.fontSize, configuration.tabWidth).font());
        edit_.resize(900, 700);
        edit_.show();
    }
    QPlainTextEdit *edit() { return &edit_; }
    void load(const QString &text) { edit_.setPlainText(text); }
};

template <typename Editor>
void open(benchmark::State &state)
{
    const QString text = script();
    for (auto _ : state) {
        auto editor = std::make_unique<Editor>();
        settle();
        PaintCounter counter;
        editor->edit()->viewport()->installEventFilter(&counter);
        QElapsedTimer timer;
        timer.start();
        editor->load(text);
        editor->edit()->viewport()->repaint();
        settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        editor->edit()->viewport()->removeEventFilter(&counter);
    }
}

// With `paint` off the view does not repaint: what is left is the key's
// handling, the session's work (model, restyle, mirror and binding, gutter
// width, selection state) and the deferred update.
template <typename Editor>
void keystroke(benchmark::State &state, bool paint)
{
    Editor editor;
    editor.load(script());
    QPlainTextEdit *edit = editor.edit();
    QTextCursor cursor(edit->document()->findBlockByNumber(25000));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
    edit->setTextCursor(cursor);
    edit->centerCursor();
    edit->setFocus();
    settle();
    edit->viewport()->repaint();
    settle();

    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    if (!paint)
        edit->setUpdatesEnabled(false);
    std::vector<double> times;
    // Under callgrind (--instr-atstart=no) only the keystrokes are counted.
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const int paints = counter.paints;
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(edit, &release);
        while (paint && counter.paints == paints && timer.elapsed() < 1000)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    edit->viewport()->removeEventFilter(&counter);
    state.counters["median_us"] = percentile(times, 0.5) * 1e6;
    state.counters["p99_us"] = percentile(times, 0.99) * 1e6;
    state.counters["painted_px_per_key"] = counter.area / double(std::max<size_t>(times.size(), 1));
}

// A quote typed at `line` of the file with every block styled (scrolled
// through), auto-closing off, until its repaint is done. Between
// iterations the quote goes again and every block is styled again.
void stateFlip(benchmark::State &state, int line)
{
    CodeEditor editor(withoutClosing);
    editor.load(script());
    EditorSession &session = *editor.view.session();
    QPlainTextEdit *edit = editor.edit();
    edit->setFocus();
    std::vector<double> times;
    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        state.PauseTiming();
        QTextCursor cursor(edit->document()->findBlockByNumber(line));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
        edit->setTextCursor(cursor);
        edit->centerCursor();
        settle();
        session.styler().ensureStyled(0, lineCount);
        edit->viewport()->repaint();
        settle();
        state.ResumeTiming();
        const int paints = counter.paints;
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::ShiftModifier, QStringLiteral("\""));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_QuoteDbl, Qt::ShiftModifier, QStringLiteral("\""));
        QCoreApplication::sendEvent(edit, &release);
        while (counter.paints == paints && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &erase);
        settle();
        state.ResumeTiming();
    }
    edit->viewport()->removeEventFilter(&counter);
    state.counters["median_us"] = percentile(times, 0.5) * 1e6;
}

void BM_Open_CodeEditor(benchmark::State &state) { open<CodeEditor>(state); }
void BM_StateFlip_NearTop(benchmark::State &state) { stateFlip(state, 10); }
void BM_StateFlip_AtLine25000(benchmark::State &state) { stateFlip(state, 25000); }
void BM_Open_PlainTextEdit(benchmark::State &state) { open<PlainEditor>(state); }
void BM_Keystroke_CodeEditor(benchmark::State &state) { keystroke<CodeEditor>(state, true); }
void BM_Keystroke_PlainTextEdit(benchmark::State &state) { keystroke<PlainEditor>(state, true); }
void BM_KeystrokeWithoutPaint_CodeEditor(benchmark::State &state) { keystroke<CodeEditor>(state, false); }
void BM_KeystrokeWithoutPaint_PlainTextEdit(benchmark::State &state) { keystroke<PlainEditor>(state, false); }

} // namespace

BENCHMARK(BM_Open_PlainTextEdit)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_CodeEditor)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_PlainTextEdit)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_CodeEditor)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeWithoutPaint_PlainTextEdit)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeWithoutPaint_CodeEditor)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateFlip_NearTop)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateFlip_AtLine25000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
