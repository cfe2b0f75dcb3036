/*
 * Shows one R error as a card: title, message, an optional traceback that folds, and a row of
 * action buttons. The constructor builds all the children once and copies the error and the code,
 * so that the buttons' handlers can read them long after the caller's values are gone. Folding
 * goes through setShowTrace, whether the toggle or a caller asks for it, and the toggle, the rows
 * and the flag stay in step there. The height depends on the width, so the size methods ask the
 * layout, and paintEvent only lays a tint behind the children.
 */
#include "Views/Console/ErrorCard.h"

#include "Agents/AgentHub.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/ANSIAttributed.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Console/TracebackFrameButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// The workspace is kept by reference and must outlive the card. The traceback toggle and its rows
// stay null for an error without a traceback, and the Debug button stays null when it is not
// offered, so users of those accessors must check.
ErrorCard::ErrorCard(Workspace &workspace, const RErrorInfo &info, const std::optional<QString> &code,
                     qreal fontSize, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_info(info), m_code(code)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QPalette &pal = palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sideMargin, 12, sideMargin, 12);
    column->setSpacing(8);

    // Title: the symbol on the first line of a title of at most two lines.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    const QFont titleFont = SystemFonts::monospaced(fontSize, QFont::DemiBold);
    auto *symbol = new QLabel(this);
    const qreal side = fontSize + 1;
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("xmark.octagon.fill"), side, SystemColors::red(pal),
                                      devicePixelRatioF()));
    // One title line high and aligned to the top of the row, so the symbol stays centred on the
    // first line when the title takes two. At font size 12 the symbol is 13 wide and the label 14.
    symbol->setFixedSize(int(side + 1), QFontMetrics(titleFont).height());
    symbol->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(symbol, 0, Qt::AlignTop);
    m_title = new ElidedLabel(this);
    m_title->setTextFont(titleFont);
    m_title->setColor(SystemColors::red(pal));
    m_title->setMaximumLines(2);
    m_title->setText(title(info));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_message = new ConsoleTextView(this);
    // The plain message is the fallback when there is no styled one; both take the same path.
    m_message->setStyledText(ANSIAttributed::make(info.styledMessage.value_or(info.message), fontSize,
                                                  SystemColors::label(pal), pal),
                             SystemFonts::monospaced(fontSize));
    column->addWidget(m_message);

    if (!info.traceback.isEmpty()) {
        m_traceToggle = new QToolButton(this);
        m_traceToggle->setText(tracebackLabel(info.traceback.size()));
        m_traceToggle->setCheckable(true);
        m_traceToggle->setAutoRaise(true);
        m_traceToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_traceToggle->setFont(SystemFonts::system(11.5));
        m_traceToggle->setIconSize(QSize(10, 10));
        m_traceToggle->setCursor(Qt::PointingHandCursor);
        QPalette togglePalette = m_traceToggle->palette();
        // The toggle borrows the ink of the rows' numbers, which is worked out for text on the
        // card's tint.
        togglePalette.setColor(QPalette::ButtonText, TracebackFrameButton::inks(pal).number);
        m_traceToggle->setPalette(togglePalette);
        m_traceToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
        column->addWidget(m_traceToggle, 0, Qt::AlignLeft);

        m_traceRows = new QWidget(this);
        auto *rows = new QVBoxLayout(m_traceRows);
        rows->setContentsMargins(0, 4, 0, 0);
        rows->setSpacing(3);
        int number = 1;
        for (const RFrame &frame : info.traceback) {
            auto *row = new TracebackFrameButton(number++, frame, fontSize, m_traceRows);
            // The frame is captured by value, since the loop's reference points into the caller's
            // error. Revealing takes both a file and a line.
            connect(row, &TracebackFrameButton::clicked, this, [this, frame] {
                if (frame.file && frame.line)
                    m_workspace.documents().reveal(*frame.file, *frame.line);
            });
            m_frames.append(row);
            rows->addWidget(row);
        }
        column->addWidget(m_traceRows);
        // toggled also fires for setChecked, so a click and a call from code reach setShowTrace
        // alike.
        connect(m_traceToggle, &QToolButton::toggled, this, &ErrorCard::setShowTrace);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    const auto button = [this, &pal](const QString &symbol, const QString &title) {
        auto *made = new QPushButton(Symbols::icon(symbol, SystemColors::label(pal), 14), title, this);
        made->setFont(SystemFonts::system(11.5));
        made->setIconSize(QSize(13, 13));
        made->setAutoDefault(false);
        return made;
    };
    // The Tutor explains, the Analyst fixes; both get the card's error and
    // the cell's code.
    m_explain = button(QStringLiteral("questionmark.bubble"), QStringLiteral("Explain"));
    // These handlers read the members, not the constructor's parameters, which no longer exist
    // when a click comes.
    connect(m_explain, &QPushButton::clicked, this, [this] { m_workspace.agents().explain(m_info, m_code); });
    actions->addWidget(m_explain);
    m_fix = button(QStringLiteral("wrench.and.screwdriver"), QStringLiteral("Fix"));
    connect(m_fix, &QPushButton::clicked, this, [this] { m_workspace.agents().fix(m_info, m_code); });
    actions->addWidget(m_fix);
    if (offersDebug(info, code)) {
        m_debug = new QPushButton(Symbols::icon(QStringLiteral("ladybug"), SystemColors::label(pal), 14),
                                  QStringLiteral("Debug"), this);
        m_debug->setToolTip(QStringLiteral("Run again and pause where the error happens"));
        m_debug->setFont(SystemFonts::system(11.5));
        m_debug->setIconSize(QSize(13, 13));
        connect(m_debug, &QPushButton::clicked, this, [this] {
            if (m_code)
                m_workspace.debugger().rerunWithDebugger(*m_code);
        });
        actions->addWidget(m_debug);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    // Must come after the toggle and the rows exist: it hides the rows and gives the toggle its
    // first icon, which nothing above sets.
    setShowTrace(false);
}

// A parse error wins over a call: with both present the title is still "Syntax error".
QString ErrorCard::title(const RErrorInfo &info)
{
    if (info.isParseError)
        return QStringLiteral("Syntax error");
    if (info.call)
        return QStringLiteral("Error in ") + *info.call;
    return QStringLiteral("Error");
}

QString ErrorCard::tracebackLabel(qsizetype frames)
{
    return QStringLiteral("Traceback \u00B7 ") + QString::number(frames) +
           (frames == 1 ? QStringLiteral(" call") : QStringLiteral(" calls"));
}

// Code that does not parse never starts running, so there is no point at which a debugger could
// pause.
bool ErrorCard::offersDebug(const RErrorInfo &info, const std::optional<QString> &code)
{
    return code.has_value() && !info.isParseError;
}

// May call itself once: setChecked emits toggled, which is connected to this method. Unfolding a
// folded card from code sets the flag, then checks the toggle; the inner call finds the toggle in
// step and shows the rows, and the outer call repeats that without effect. Without a traceback
// only the flag changes.
void ErrorCard::setShowTrace(bool show)
{
    m_showTrace = show;
    if (!m_traceToggle)
        return;
    if (m_traceToggle->isChecked() != show)
        m_traceToggle->setChecked(show);
    m_traceToggle->setIcon(Symbols::icon(show ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                         SystemColors::secondaryLabel(palette()), 10));
    m_traceRows->setVisible(show);
    // Hidden rows take no room in the layout, so folding changes the card's height and the parent
    // has to ask for it again.
    updateGeometry();
}

QString ErrorCard::titleText() const
{
    return m_title->text();
}

QString ErrorCard::messageText() const
{
    return m_message->plainText();
}

int ErrorCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// The height is worked out for the current width, since the message wraps; 600 is used only while
// the card has no width.
QSize ErrorCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void ErrorCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::red(palette());
    // TracebackFrameButton::inks assumes this same red at 0.06 when it picks readable colours.
    // Change both together, or the rows' contrast is measured against a background that is not
    // there.
    fill.setAlphaF(0.06f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fill);
}

} // namespace vesk
