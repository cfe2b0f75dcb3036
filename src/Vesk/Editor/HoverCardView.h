#pragma once

#include "Editor/HoverContent.h"
#include "Support/StyledText.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QTextOption>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vesk {

// The plain hover card, for content that carries no card of its own: the
// title, the subtitle, a short inline-Markdown text, a code block in the
// editor's colours and a row of buttons that wraps. The panel keeps one
// and configures it for each such card.
class HoverCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;
    static constexpr int minimumContent = 180;
    static constexpr int buttonGap = 6;

    explicit HoverCardView(QWidget *parent = nullptr);

    // Rebuilds the card for `content` at the editor's font size, at most
    // `maxWidth` wide; returns the size it needs. `dismiss` takes the card
    // down and runs before a button's action.
    QSize configure(const HoverContent &content, qreal fontSize, int maxWidth, std::function<void()> dismiss);
    void clear();
    QList<QPushButton *> buttons() const { return m_buttons; }

    // The body's inline Markdown at `fontSize`: code spans in the fixed
    // font half a point smaller, strong in bold, emphasis in italic, links
    // in the link colour; every space and line break kept.
    static StyledText markdown(const QString &text, qreal fontSize, const QPalette &palette);

    // A row of the card: its natural size, the space above it and whether it
    // takes the content's whole width.
    struct Row {
        QSize size;
        int spacing = 0;
        bool stretch = false;
    };
    struct Arrangement {
        QList<QRect> frames;
        int contentWidth = 0;
        QSize size;
    };
    // Rows from the top, 12 inside the card's edges; the content is as wide
    // as its widest row, at least 180 and at most `maxWidth` − 24.
    static Arrangement arrange(const QList<Row> &rows, int maxWidth);
    // Buttons left to right, a new line when one would pass `innerWidth`
    // (the first of a line stands even when wider), 6 apart both ways;
    // `size` takes the widest line and the lines' height.
    static QList<QRect> wrapButtons(const QList<QSize> &buttons, int innerWidth, QSize *size);
    // Text wrapped at `width` in at most `lines` lines (0: any number):
    // the widest line, within `width`, and the lines' height.
    static QSize measure(const StyledText &text, const QFont &font, int width, int lines, QTextOption::WrapMode wrap);

    // The rows shown, by name ("title", "subtitle", "body", "code",
    // "actions"), with their frames.
    QList<std::pair<QString, QRect>> rows() const;

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Block {
        QString name;
        StyledText text;
        QFont font;
        QColor color;
        int lines = 0;
        QTextOption::WrapMode wrap = QTextOption::WordWrap;
        bool codeBox = false;
        QRect frame;
        QRect textFrame;
    };
    QList<Block> m_blocks;
    QList<QPushButton *> m_buttons;
    QSize m_size;
};

} // namespace vesk
