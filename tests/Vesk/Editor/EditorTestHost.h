#pragma once

#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <memory>

namespace vesk::test {

inline EditorConfiguration editorConfiguration(bool wrapLines = true, bool showLineNumbers = true)
{
    return EditorConfiguration(13, 2, wrapLines, showLineNumbers, true, true);
}

// `count` lines of assignments, each ended by a line feed.
inline QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("v%1 <- %1\n").arg(i);
    return text;
}

// A text with "@" marking the caret, and "@" twice marking a selection.
struct Marked {
    QString text;
    TextRange selection;
};

inline Marked marked(const QString &withMarkers)
{
    QString text = withMarkers;
    const qsizetype first = text.indexOf(QLatin1Char('@'));
    if (first < 0)
        return {text, {0, 0}};
    text.remove(first, 1);
    const qsizetype second = text.indexOf(QLatin1Char('@'));
    if (second < 0)
        return {text, {first, 0}};
    text.remove(second, 1);
    return {text, {first, second - first}};
}

// A shown editor bound to a host text, as a document would bind it.
struct EditorHost {
    CodeEditorController controller;
    std::unique_ptr<CodeEditorView> view;
    QString hostText;
    int writes = 0;

    explicit EditorHost(const QString &text, CodeLanguage language = CodeLanguage::r,
                        EditorMode mode = EditorMode::document,
                        const EditorConfiguration &configuration = editorConfiguration(), QSize size = {600, 400})
    {
        view = std::make_unique<CodeEditorView>(&controller, configuration, mode, language);
        QObject::connect(view.get(), &CodeEditorView::textEdited, view.get(), [this] {
            hostText = view->text();
            ++writes;
        });
        hostText = text;
        view->setText(text);
        view->resize(size);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }

    EditorSession &session() const { return *view->session(); }
    VeskTextView &textView() const { return *view->session()->textView(); }

    // Lets deferred updates and repaints run.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void select(TextRange range) const { session().setSelection(range); }
    void type(const QString &keys) const
    {
        textView().setFocus();
        // Line breaks go in as Return, as a user types them.
        const QStringList lines = keys.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(&textView(), Qt::Key_Return);
            if (!lines[i].isEmpty())
                QTest::keyClicks(&textView(), lines[i]);
        }
    }
};

} // namespace vesk::test
