/*
 * Builds the row that asks for a decision on one approval and later tells how it went. rebuild()
 * makes the contents from m_approval: a pending run gets an editor, while a pending install and
 * anything decided get read-only code. Typing goes through codeEdited(), which records the text in
 * the shared edits and refreshes the Run button and the scroll hint. approve() and skip() only
 * pass the decision to the thread; the card's look changes when setApproval() brings the changed
 * entry.
 */
#include "Views/Assistant/ApprovalCard.h"

#include "Agents/AgentThread.h"
#include "Views/Assistant/AgentStatement.h"
#include "Views/Assistant/ApprovalCodeField.h"
#include "Views/Assistant/ApprovalEdits.h"
#include "Keys/KeyBindings.h"
#include "Support/RHighlight.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/WrappingPolicy.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/SymbolView.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// Measures the code only; the views draw with fonts of their own.
const QFont &codeFont()
{
    // Made on the first call and kept, since codeScrolls measures again at each edit.
    static const QFont font = SystemFonts::monospaced(ApprovalCard::codePoints);
    return font;
}

// A rounded, tinted box around a view.
class CodeBox : public QWidget {
public:
    enum class Look { Editor, ReadOnly };
    CodeBox(Look look, QWidget *parent) : QWidget(parent), m_look(look) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so that the 1-pixel outline falls inside the widget instead of
        // being cut at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(box, 8, 8);
        if (m_look == Look::Editor) {
            painter.fillPath(shape, SystemColors::textBackground(palette()));
            painter.setPen(QPen(SystemColors::separator(palette()), 1));
            painter.drawPath(shape);
        } else {
            QColor fill = SystemColors::label(palette());
            fill.setAlphaF(0.04f);
            painter.fillPath(shape, fill);
        }
    }

private:
    Look m_look;
};

// `wraps`: the text may take several lines, and the symbol stays by the first.
QWidget *symbolLabel(const QString &symbol, const QString &text, QLabel **label, QWidget *parent, bool wraps = false)
{
    // The row is returned and the text label handed back through `label`, so a caller can change
    // the words and still hide symbol and text together.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *icon = new SymbolView(symbol, 10, &SystemColors::secondaryLabel, row);
    icon->setFixedSize(12, 12);
    *label = new QLabel(text, row);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setFont(SystemFonts::system(11));
    (*label)->setWordWrap(wraps);
    PaneInk::follow(*label, &SystemColors::secondaryLabel);
    if (wraps) {
        // Centred on the first line of text.
        const int lead = std::max(0, ((*label)->fontMetrics().height() - icon->height()) / 2);
        // A text height of 16 puts the 12-pixel symbol (16 - 12) / 2 = 2 pixels down; the stretch
        // below takes the height of any further lines.
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(0, lead, 0, 0);
        holder->setSpacing(0);
        holder->addWidget(icon);
        holder->addStretch(1);
        layout->addLayout(holder);
        layout->addWidget(*label, 1);
    } else {
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addWidget(*label, 1, Qt::AlignVCenter);
    }
    return row;
}

} // namespace

// The connection is made once and outlives every rebuild, so syncAutoRun must cope with a card
// that has no box at the time.
ApprovalCard::ApprovalCard(AgentThread &thread, const AgentApproval &approval, ApprovalEdits *edits,
                           QWidget *parent)
    : QWidget(parent), m_thread(&thread), m_approval(approval), m_edits(edits), m_column(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(0);
    connect(&thread, &AgentThread::autoRunChanged, this, &ApprovalCard::syncAutoRun);
    rebuild();
}

qsizetype ApprovalCard::lineCount(const QString &code)
{
    // "a\nb\n" has two breaks, so three pieces, less one for the final break: 2 lines. Empty code
    // and a lone "\n" both give 1.
    qsizetype pieces = code.count(QLatin1Char('\n')) + 1;
    if (code.endsWith(QLatin1Char('\n')))
        --pieces;
    return std::max<qsizetype>(pieces, 1);
}

bool ApprovalCard::codeScrolls(const QString &code, qreal width)
{
    const qreal lineHeight = QFontMetricsF(codeFont()).lineSpacing();
    // One line is held back from the editor's full height. With a line height of 15 the limit is
    // 220 - 15 = 205: 13 lines make 195 and fit, 14 make 210 and scroll.
    const qreal limit = editorMaximumHeight - lineHeight;
    // The cheap test first: it needs no layout.
    if (lineHeight * qreal(lineCount(code)) > limit)
        return true;
    if (width <= 0)
        return false;
    // Few lines may still wrap into many: one line of 3000 characters at 60 to a row takes 50
    // rows. A throwaway document wraps the code at the editor's width to find its height.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(codeFont());
    document.setPlainText(code);
    // QTextDocument takes a negative text width as no wrapping at all, so a very narrow editor is
    // measured at 1 instead.
    document.setTextWidth(std::max<qreal>(width - 10, 1));
    return document.documentLayout()->documentSize().height() > limit;
}

QString ApprovalCard::scrollHint(qsizetype lines)
{
    return QString::number(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"))
        + QStringLiteral(" \u00B7 scroll to review");
}

void ApprovalCard::setApproval(const AgentApproval &approval)
{
    if (approval == m_approval)
        return;
    // Code and progress are left out on purpose of this test: a change in them alone does not
    // disturb a waiting editor, while a decided card falls through and is rebuilt to show its new
    // progress.
    const bool sameShape = approval.id == m_approval.id && approval.kind == m_approval.kind
        && approval.decision == m_approval.decision && approval.purpose == m_approval.purpose;
    m_approval = approval;
    // Once decided, the typed text has no further use, so the shared store drops it.
    if (!isPending() && m_edits)
        m_edits->forget(m_approval.id);
    // m_approval is already the new one here, so approve() and codeEdited() compare the kept text
    // with the new code.
    if (sameShape && isPending() && m_editor)
        return; // the user's text stays
    // The rebuild replaces only the child widgets; the update repaints the card's own tint, which
    // depends on whether it is pending.
    rebuild();
    update();
}

QString ApprovalCard::code() const
{
    return m_editor ? m_editor->toPlainText() : m_approval.code;
}

void ApprovalCard::rebuild()
{
    // The first call, from the constructor, finds no body to remove.
    if (m_body) {
        // Later: the body's button may be the one whose click decided.
        m_column->removeWidget(m_body);
        // Deletion waits for the event loop, so the old body is hidden now or it would show along
        // with the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    // These pointed into the old body. Each kind of card fills only some of them again, and the
    // other methods take null to mean that this card has no such part.
    m_editor = nullptr;
    m_readOnly = nullptr;
    m_hint = nullptr;
    m_hintRow = nullptr;
    m_codeWidth = 0;
    m_skip = m_run = nullptr;
    m_footer = m_boxRow = nullptr;
    m_autoRun = nullptr;
    m_outcome = nullptr;
    m_purpose = nullptr;

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_column->addWidget(m_body);

    // Header
    auto *header = new QHBoxLayout;
    header->setSpacing(7);
    auto *icon = new SymbolView(isRun() ? QStringLiteral("play.circle") : QStringLiteral("shippingbox"), 13,
                                &SystemColors::accent, m_body);
    icon->setFixedSize(16, 16);
    auto *title = new QLabel(isRun() ? QStringLiteral("Run this code in your session?")
                                     : QStringLiteral("Install packages?"),
                             m_body);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SystemFonts::system(12, QFont::DemiBold));
    // In a narrow pane the question wraps rather than holding the card
    // wider than the transcript; the symbol stays by its first line.
    title->setWordWrap(true);
    title->setSizePolicy(wrappingPolicy());
    // Same centring on the first line as in symbolLabel, here for a 16-pixel symbol.
    const int lead = std::max(0, (title->fontMetrics().height() - icon->height()) / 2);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, lead, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch(1);
    header->addLayout(iconColumn);
    header->addWidget(title, 1);
    column->addLayout(header);

    // Purpose
    if (m_approval.purpose && !m_approval.purpose->isEmpty()) {
        // A run's purpose is quoted under the agent's name and cut after four lines, an install's
        // is shown whole. If the thread is gone, the name is empty.
        if (isRun()) {
            m_purpose = new AgentStatement(m_thread ? m_thread->profile().name : QString(), *m_approval.purpose, m_body);
        } else {
            auto *label = new QLabel(*m_approval.purpose, m_body);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setFont(SystemFonts::system(12));
            PaneInk::follow(label, &SystemColors::secondaryLabel);
            m_purpose = label;
        }
        column->addWidget(m_purpose);
    }

    // Code
    if (isPending() && isRun()) {
        auto *box = new CodeBox(CodeBox::Look::Editor, m_body);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(6, 6, 6, 6);
        m_editor = new ApprovalCodeField(editorMinimumHeight, editorMaximumHeight, box);
        m_editor->setFont(SystemFonts::monospaced(codePoints));
        // The field and its viewport paint no background of their own, so the rounded fill of the
        // CodeBox shows through.
        m_editor->viewport()->setAutoFillBackground(false);
        m_editor->setAutoFillBackground(false);
        m_editor->setAccessibleName(QStringLiteral("Code to run"));
        // Text typed in an earlier card for the same approval wins over the proposed code, so
        // replacing the card does not lose it.
        const std::optional<QString> kept = m_edits ? m_edits->edit(m_approval.id) : std::nullopt;
        m_editor->setPlainText(kept.value_or(m_approval.code));
        boxLayout->addWidget(m_editor);
        column->addWidget(box);
        m_hintRow = symbolLabel(QStringLiteral("arrow.up.and.down"), QString(), &m_hint, m_body);
        column->addWidget(m_hintRow);
        // Connected after the text is set, so filling the editor does not count as an edit by the
        // user.
        connect(m_editor, &QPlainTextEdit::textChanged, this, &ApprovalCard::codeEdited);
        // The first width arrives only with the layout. Until then m_codeWidth is 0 and the hint
        // goes by the number of lines alone.
        connect(m_editor, &ApprovalCodeField::widthChanged, this, [this](int width) {
            m_codeWidth = width;
            refreshHint();
        });
    } else {
        // A pending install comes here too: its code can be read but not changed, and code()
        // returns the approval's own.
        auto *box = new CodeBox(CodeBox::Look::ReadOnly, m_body);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 8, 8, 8);
        m_readOnly = new ConsoleTextView(box);
        m_readOnly->setStyledText(RHighlight::attributed(m_approval.code, codePoints, palette()),
                                  SystemFonts::monospaced(codePoints));
        boxLayout->addWidget(m_readOnly);
        column->addWidget(box);
    }

    // Footer
    if (isPending()) {
        // In a narrow column the box goes on a row of its own above the
        // buttons rather than pushing them out of the card.
        m_boxRow = new QHBoxLayout;
        m_boxRow->setSpacing(8);
        m_boxRow->addStretch(1);
        column->addLayout(m_boxRow);
        auto *footer = new QHBoxLayout;
        m_footer = footer;
        footer->setSpacing(8);
        m_skip = new QPushButton(QStringLiteral("Skip"), m_body);
        connect(m_skip, &QPushButton::clicked, this, &ApprovalCard::skip);
        footer->addWidget(m_skip);
        footer->addStretch(1);
        if (isRun()) {
            m_autoRun = new QCheckBox(autoRunText(), m_body);
            m_autoRun->setFont(SystemFonts::system(11));
            m_autoRun->setToolTip(autoRunText());
            m_autoRun->setAccessibleName(autoRunText());
            m_autoRun->setChecked(m_thread && m_thread->autoRun());
            // It moves rather than holding the card wide (placeAutoRun).
            m_autoRun->setMinimumWidth(1);
            connect(m_autoRun, &QCheckBox::clicked, this, [this](bool on) {
                // The box shows the conversation's value until the user has
                // answered the hub's question.
                syncAutoRun();
                if (!m_thread)
                    return;
                if (on)
                    m_thread->confirmAutoRun();
                else
                    m_thread->setAutoRun(false);
            });
            footer->addWidget(m_autoRun);
        }
        m_run = new QPushButton(isRun() ? QStringLiteral("Run") : QStringLiteral("Install"), m_body);
        // In a dialog, Return could otherwise press this button and approve the request from
        // another field.
        m_run->setDefault(false);
        m_run->setAutoDefault(false);
        m_run->setToolTip(KeyBindings::withShortcut(isRun() ? QStringLiteral("Run in your session")
                                                            : QStringLiteral("Install"),
                                                    KeyCommand::approveRequest));
        connect(m_run, &QPushButton::clicked, this, &ApprovalCard::approve);
        footer->addWidget(m_run);
        // The style's least button width would hold the card wider than a
        // narrow transcript; the words alone still fit.
        for (QPushButton *button : {m_skip, m_run})
            button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        column->addLayout(footer);
        // These read the finished widgets, so they come last: placeAutoRun needs both buttons,
        // refreshHint the editor and its hint row.
        refreshRun();
        refreshHint();
        placeAutoRun();
    } else {
        // R's words may be long: they wrap inside the card.
        const auto [symbol, text] = outcomeLine(m_approval);
        column->addWidget(symbolLabel(symbol, text, &m_outcome, m_body, true));
    }
}

std::pair<QString, QString> ApprovalCard::outcomeLine(const AgentApproval &approval)
{
    const bool run = approval.kind == AgentApproval::Kind::RunCode;
    // The decision comes first: progress is looked at only for an approved request, so a skipped
    // one reads "Skipped" whatever its progress says.
    switch (approval.decision) {
    case AgentApproval::Decision::Pending:
        return {QString(), QString()};
    case AgentApproval::Decision::Rejected:
        return {QStringLiteral("xmark"), QStringLiteral("Skipped")};
    case AgentApproval::Decision::Approved:
        break;
    }
    switch (approval.progress) {
    case AgentApproval::Progress::None:
        return {QStringLiteral("checkmark"), QStringLiteral("Approved")};
    case AgentApproval::Progress::Running:
        return {QStringLiteral("clock"), run ? QStringLiteral("Running\u2026") : QStringLiteral("Installing\u2026")};
    case AgentApproval::Progress::Succeeded:
        return {QStringLiteral("checkmark"), run ? QStringLiteral("Ran in your session") : QStringLiteral("Installed")};
    case AgentApproval::Progress::Failed:
        break;
    }
    // A failed install with the reason "no such package" reads "Not installed: no such package";
    // with no reason, or an empty one, the head stands alone.
    const QString reason = approval.failure.value_or(QString());
    const QString head = run ? QStringLiteral("Failed") : QStringLiteral("Not installed");
    return {QStringLiteral("exclamationmark.triangle"), reason.isEmpty() ? head : head + QStringLiteral(": ") + reason};
}

void ApprovalCard::codeEdited()
{
    if (m_edits && m_editor) {
        const QString text = m_editor->toPlainText();
        // Typing the code back to what was proposed removes the stored edit, so the store holds
        // only real differences.
        if (text == m_approval.code)
            m_edits->forget(m_approval.id);
        else
            m_edits->set(m_approval.id, text);
    }
    refreshRun();
    refreshHint();
}

void ApprovalCard::refreshRun()
{
    // Blank or whitespace-only code cannot be run. An install has nothing to edit, so its button
    // stays enabled.
    if (m_run)
        m_run->setEnabled(!isRun() || !code().trimmed().isEmpty());
}

void ApprovalCard::refreshHint()
{
    if (!m_hint || !m_editor)
        return;
    const QString text = code();
    m_hint->setText(scrollHint(lineCount(text)));
    // The row is hidden as a whole, symbol included; the text is kept current even while it is
    // hidden.
    m_hintRow->setVisible(codeScrolls(text, m_codeWidth));
}

void ApprovalCard::placeAutoRun()
{
    if (!m_autoRun || !m_footer || !m_boxRow)
        return;
    // The box's width besides its words: the indicator and the spacing.
    const int indicator = m_autoRun->sizeHint().width() - m_autoRun->fontMetrics().horizontalAdvance(m_autoRun->text());
    const int box = indicator + m_autoRun->fontMetrics().horizontalAdvance(autoRunText());
    // Always reckoned with the full words, so the box can find its way back. With 60 for each
    // button and 220 for the box, 340 + 24 + 20 = 384 is needed; the margins add 24, so a card
    // under 408 wide moves the box.
    const int needed = m_skip->sizeHint().width() + box + m_run->sizeHint().width() + 3 * 8 + 20;
    const int room = width() - m_column->contentsMargins().left() - m_column->contentsMargins().right();
    const bool narrow = room < needed;
    // On a row of its own and still narrower than its words, they end in
    // an ellipsis.
    const QString shown = m_autoRun->fontMetrics().elidedText(autoRunText(), Qt::ElideRight, std::max(room - indicator, 1));
    if (m_autoRun->text() != shown)
        m_autoRun->setText(shown);
    // indexOf gives -1 for a widget the row does not hold. Nothing moves unless the box is in the
    // wrong row, so most resizes leave the layouts alone.
    const bool inBoxRow = m_boxRow->indexOf(m_autoRun) >= 0;
    if (narrow == inBoxRow)
        return;
    if (narrow) {
        m_footer->removeWidget(m_autoRun);
        m_boxRow->addWidget(m_autoRun);
    } else {
        m_boxRow->removeWidget(m_autoRun);
        // Put back just before Run, which restores the order Skip, stretch, box, Run.
        m_footer->insertWidget(m_footer->indexOf(m_run), m_autoRun);
    }
}

QString ApprovalCard::autoRunText()
{
    return QStringLiteral("Always run for this conversation");
}

void ApprovalCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The call in rebuild may come before the card has its final width, so the placing is settled
    // here.
    placeAutoRun();
}

bool ApprovalCard::showsHint() const
{
    // isHidden rather than isVisible: the answer holds even while the card itself is not on
    // screen.
    return m_hintRow && !m_hintRow->isHidden();
}

void ApprovalCard::syncAutoRun()
{
    if (!m_autoRun || !m_thread)
        return;
    // Showing the conversation's value must not look like a change made by the user, so the box
    // emits nothing meanwhile.
    const QSignalBlocker blocker(m_autoRun);
    m_autoRun->setChecked(m_thread->autoRun());
}

bool ApprovalCard::approve()
{
    // The button's state is checked as well, since callers other than the button can come here;
    // blank code is thus refused for them too.
    if (!m_thread || !isPending() || !m_run || !m_run->isEnabled())
        return false;
    // Stays unset for an install and for code left as proposed; otherwise it holds the full typed
    // text.
    std::optional<QString> edited;
    if (isRun()) {
        const QString typed = code();
        if (typed != m_approval.code)
            edited = typed;
    }
    // The conversation may replace this card's entry at once: nothing of
    // this card is used after the call.
    QPointer<AgentThread> thread = m_thread;
    const QUuid id = m_approval.id;
    thread->approvals().decide(id, true, edited);
    return true;
}

void ApprovalCard::skip()
{
    // Unlike approve(), this does not look at the code: a request whose editor was emptied can
    // still be skipped.
    if (!m_thread || !isPending())
        return;
    QPointer<AgentThread> thread = m_thread;
    thread->approvals().decide(m_approval.id, false);
}

void ApprovalCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::accent(palette());
    // A waiting card is tinted more strongly than a decided one.
    fill.setAlphaF(isPending() ? 0.07f : 0.03f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

void ApprovalCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The highlighting colours are worked out from the palette and stored in the styled text, so
    // it has to be made again. The editor holds plain text and needs none of this.
    if (event->type() == QEvent::PaletteChange && m_readOnly) {
        m_readOnly->setStyledText(RHighlight::attributed(m_approval.code, codePoints, palette()),
                                  SystemFonts::monospaced(codePoints));
    }
}

} // namespace vesk
