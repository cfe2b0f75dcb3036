/*
 * Builds the head of a conversation from the thread's profile: a title row with symbol and name,
 * the tagline, and one button per starter. The widgets are made once in the constructor and are
 * not updated later. A click sends the starter's text straight to the thread, which is held weakly
 * because it may be gone by then.
 */
#include "Views/Assistant/ThreadIntro.h"

#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/WrappingPolicy.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// A starter on one line, cut with an ellipsis where the pane is narrower
// than its text; it never widens the transcript.
class StarterButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // A minimum width of 0 lets the layout make the button narrower than its text, while the
    // height is kept.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // The style pads the text a little inside its contents.
        const int padding = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
        // The cut is made in the style option alone, so text() and the size hint keep the full
        // starter and it reappears when the pane widens. Contents of 120 with a padding of 8 leave
        // 112 for the text; a button narrower than its padding is held at 0.
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room.width() - padding));
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

ThreadIntro::ThreadIntro(AgentThread &thread, QWidget *parent) : QWidget(parent), m_thread(&thread)
{
    const AgentProfile &profile = thread.profile();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(10);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *symbol = new SymbolView(profile.symbol, 14, &SystemColors::accent, this);
    symbol->setFixedSize(16, 16);
    title->addWidget(symbol, 0, Qt::AlignVCenter);
    m_name = new QLabel(profile.name, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(SystemFonts::system(13, QFont::DemiBold));
    m_name->setWordWrap(true);
    m_name->setSizePolicy(wrappingPolicy());
    title->addWidget(m_name, 1, Qt::AlignVCenter);
    column->addLayout(title);

    m_tagline = new QLabel(profile.tagline, this);
    m_tagline->setTextFormat(Qt::PlainText);
    m_tagline->setWordWrap(true);
    m_tagline->setFont(SystemFonts::system(12));
    m_tagline->setSizePolicy(wrappingPolicy());
    PaneInk::follow(m_tagline, &SystemColors::secondaryLabel);
    column->addWidget(m_tagline);

    for (const QString &starter : profile.starters) {
        auto *button = new StarterButton(starter, this);
        button->setFont(SystemFonts::system(11.5));
        // The size hint is the upper bound: the button shrinks in a narrow pane but does not
        // stretch across a wide one.
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        button->setToolTip(starter);
        // The starter is captured by value, since the slot runs long after the loop's reference
        // has ended.
        connect(button, &QPushButton::clicked, this, [this, starter] {
            // The composer's draft and chips stay as they are.
            if (m_thread)
                m_thread->send(starter, {});
        });
        m_starters.append(button);
        column->addWidget(button, 0, Qt::AlignLeft);
    }
}

} // namespace vesk
