#pragma once

#include "Console/ConsoleModel.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vesk {

class ConsoleTextView;
class ErrorCard;
class PlotThumbnail;
class Workspace;

// One item of a console cell: R's output and standard error (with their
// ANSI colours), echoed input, a message, a warning, an error card, a note
// of the application or the marker for output left out.
class ConsoleItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal smallTextSize = 11.5;

    ConsoleItemView(Workspace &workspace, QWidget *parent = nullptr);

    // Shows `item`; a text of the same kind is replaced in place.
    void setItem(const ConsoleModel::Item &item, const std::optional<QString> &code, qreal fontSize);
    const ConsoleModel::Item &item() const { return m_item; }

    // Output without one trailing line feed.
    static QString shownOutput(const QString &text);
    // A message without line breaks at either end.
    static QString shownMessage(const QString &text);
    // "Warning in f(): " or "Warning: ".
    static QString warningPrefix(const std::optional<QString> &call);

    // The selectable text, when the item shows one.
    ConsoleTextView *textView() const { return m_text; }
    ErrorCard *errorCard() const { return m_card; }
    PlotThumbnail *plotThumbnail() const { return m_plot; }
    // The plain text the item shows (for the notes and markers too).
    QString shownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void clearContent();
    ConsoleTextView *textContent(bool selectable);

    Workspace &m_workspace;
    ConsoleModel::Item m_item;
    std::optional<QString> m_code;
    qreal m_fontSize = 12.5;
    bool m_hasItem = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    ConsoleTextView *m_text = nullptr;
    ErrorCard *m_card = nullptr;
    PlotThumbnail *m_plot = nullptr;
    QString m_plain;
};

} // namespace vesk
