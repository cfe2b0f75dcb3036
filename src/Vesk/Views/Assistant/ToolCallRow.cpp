/*
 * Draws one tool call as a clickable header, a plot thumbnail when the call has a page to show,
 * and details with its input and result. The row's look derives from m_call and m_expanded:
 * setCall() and setExpanded() store a new value and run refresh(), which brings the child widgets
 * up to date. Details are filled in while the row is expanded, so opening it catches up with
 * changes made in between. Title and result box also depend on the width, so resizes fit them
 * again.
 */
#include "Views/Assistant/ToolCallRow.h"

#include "Views/Assistant/CodeBlock.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The result's box: a tinted rounded rectangle that scrolls its text.
class ResultArea : public QScrollArea {
public:
    explicit ResultArea(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Lines are never wrapped, so a table's columns stay in line: a
        // wide result scrolls sideways.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A text smaller than the box is stretched to fill it; a larger one keeps its minimum
        // size, which brings up the scroll bars.
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A scroll area's paint events are for its viewport, so the painter has to be opened there
        // and not on the area itself.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SystemColors::label(palette());
        fill.setAlphaF(0.04f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }
};

} // namespace

ToolCallRow::ToolCallRow(Workspace &workspace, const AgentToolCall &call, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_call(call), m_column(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);

    // The whole header is the button, the space before the chevron too.
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setAttribute(Qt::WA_Hover);
    // A plain widget has no clicked signal; eventFilter() makes one from the mouse release.
    m_header->installEventFilter(this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 2, 0, 2);
    headerRow->setSpacing(7);
    // The function reads m_call whenever it is called, so a later status needs a repaint and no
    // new colour function.
    m_symbol = new SymbolView(QString(), 11, [this](const QPalette &p) {
        // A skipped call did nothing wrong.
        const bool failed = m_call.status == AgentToolCall::Status::Failed && !ToolCallSummary::isSkipped(m_call);
        return failed ? SystemColors::red(p) : SystemColors::secondaryLabel(p);
    }, m_header);
    m_symbol->setFixedSize(16, 16);
    headerRow->addWidget(m_symbol);
    m_titleLabel = new QLabel(m_header);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(SystemFonts::system(12));
    // The title's own width is ignored, so a long one does not widen the row, and setting the
    // elided text does not change the width it was elided for.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_titleLabel->setMinimumWidth(20);
    // Mouse events pass through to the header, where the filter waits for them.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->installEventFilter(this);
    headerRow->addWidget(m_titleLabel, 1);
    m_spinner = new BusySpinner(10, m_header);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_spinner);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 9, &SystemColors::tertiaryLabel, m_header);
    headerRow->addWidget(m_chevron);
    m_column->addWidget(m_header);

    m_thumbnailRow = new QWidget(this);
    auto *thumbnailLayout = new QHBoxLayout(m_thumbnailRow);
    thumbnailLayout->setContentsMargins(indent, 0, 0, 0);
    thumbnailLayout->setSpacing(0);
    // This stretch stays last: refresh() inserts the thumbnail at index 0, in front of it, which
    // keeps the picture at the left.
    thumbnailLayout->addStretch(1);
    m_column->addWidget(m_thumbnailRow);

    m_details = new QWidget(this);
    m_detailsColumn = new QVBoxLayout(m_details);
    m_detailsColumn->setContentsMargins(indent, 0, 0, 0);
    m_detailsColumn->setSpacing(6);
    m_resultBox = new ResultArea(m_details);
    // Made without a parent because setWidget() below takes ownership.
    m_resultText = new QLabel;
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setFont(SystemFonts::monospaced(11));
    m_resultText->setWordWrap(false);
    m_resultText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultText->setContentsMargins(8, 8, 8, 8);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultBox->setWidget(m_resultText);
    // The box's tint shows through; setWidget() had the text fill itself.
    m_resultText->setAutoFillBackground(false);
    m_detailsColumn->addWidget(m_resultBox);
    m_column->addWidget(m_details);
    m_details->hide();

    refresh();
}

void ToolCallRow::setCall(const AgentToolCall &call)
{
    if (call == m_call)
        return;
    m_call = call;
    refresh();
}

void ToolCallRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

bool ToolCallRow::showsSpinner() const
{
    // Asks for the spinner's own hidden state, since isVisible() would also be false whenever a
    // parent is not on screen.
    return !m_spinner->isHidden();
}

void ToolCallRow::refresh()
{
    m_title = ToolCallSummary::title(m_call);
    m_symbol->setName(ToolCallSummary::symbol(m_call.name));
    m_symbol->update();
    elideTitle();
    m_titleLabel->setToolTip(m_title);
    m_spinner->setVisible(m_call.status == AgentToolCall::Status::Running);
    m_chevron->setName(m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_header->setAccessibleName(m_title);

    const std::optional<qint64> page = ToolCallSummary::thumbnailPage(m_call);
    // The thumbnail is kept while its page stays the same. Going from page 3 to page 4 deletes it
    // here and makes a new one below; going to no page just deletes it.
    if (m_thumbnail && (!page || m_thumbnail->page() != *page)) {
        delete m_thumbnail;
        m_thumbnail = nullptr;
    }
    if (page && !m_thumbnail) {
        // The callback captures the workspace and not this row, so the workspace has to outlive
        // the thumbnail.
        Workspace &workspace = m_workspace;
        m_thumbnail = new PlotThumbnail(
            workspace.plots(), *page, [&workspace] { workspace.viewState().showInspectorTab(InspectorTab::Plots); },
            m_thumbnailRow);
        static_cast<QHBoxLayout *>(m_thumbnailRow->layout())->insertWidget(0, m_thumbnail);
    }
    m_thumbnailRow->setVisible(m_thumbnail != nullptr);

    m_details->setVisible(m_expanded);
    if (m_expanded) {
        refreshInput();
        // A result that is present but empty counts as none, and its box is hidden.
        const bool hasResult = m_call.result && !m_call.result->isEmpty();
        m_resultText->setText(hasResult ? ToolCallSummary::resultText(*m_call.result) : QString());
        m_resultBox->setVisible(hasResult);
        // Comes after setVisible(), because fitResult() returns early for a hidden box.
        fitResult();
    }
    // Has to follow refreshInput(), which may just have made a JSON label that has no colour yet.
    refreshColors();
    updateGeometry();
}

void ToolCallRow::refreshInput()
{
    const ToolCallSummary::Input input = ToolCallSummary::input(m_call.input);
    // An unchanged input keeps its widget, and with it any text the user has selected, while the
    // status or result moves on.
    if (m_shownInput == input)
        return;
    m_shownInput = input;
    // At most one of the two input widgets exists at a time. Both pointers are cleared after the
    // delete, as refreshColors() tests m_inputJson and a kind other than code or JSON makes
    // neither.
    delete m_inputCode;
    m_inputCode = nullptr;
    delete m_inputJson;
    m_inputJson = nullptr;
    if (input.kind == ToolCallSummary::Input::Kind::Code) {
        m_inputCode = new CodeBlock(m_workspace, input.text, false, m_details);
        // Index 0 puts the input above the result box, which was added in the constructor.
        m_detailsColumn->insertWidget(0, m_inputCode);
    } else if (input.kind == ToolCallSummary::Input::Kind::Json) {
        m_inputJson = new QLabel(m_details);
        m_inputJson->setTextFormat(Qt::PlainText);
        m_inputJson->setFont(SystemFonts::monospaced(11));
        m_inputJson->setWordWrap(true);
        m_inputJson->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_inputJson->setText(input.text);
        m_detailsColumn->insertWidget(0, m_inputJson);
    }
}

void ToolCallRow::refreshColors()
{
    const QPalette &p = palette();
    WidgetInk::setTextColor(m_titleLabel, SystemColors::secondaryLabel(p));
    WidgetInk::setTextColor(m_resultText, SystemColors::label(p));
    if (m_inputJson)
        WidgetInk::setTextColor(m_inputJson, SystemColors::secondaryLabel(p));
    m_symbol->update();
    m_chevron->update();
}

void ToolCallRow::elideTitle()
{
    const int width = m_titleLabel->width();
    // Always cut from m_title and not from the label's text, or a title shortened once could not
    // grow back. At width 0 the full title is set, and the label's next resize elides it.
    m_titleLabel->setText(width > 0 ? m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, width) : m_title);
}

void ToolCallRow::fitResult()
{
    if (m_resultBox->isHidden())
        return;
    // The indent is the left margin of the details' layout, so this is the width left for the box,
    // held to at least 1.
    const int width = std::max(1, m_details->width() - indent);
    const QSize text = m_resultText->sizeHint();
    // Room for the sideways scroll bar under lines wider than the box.
    const int bar = text.width() > width ? m_resultBox->horizontalScrollBar()->sizeHint().height() : 0;
    // With 380 available, a text 500 wide and 90 high and a scroll bar 12 high, the box becomes
    // 102 high. Beyond the maximum it stops growing and scrolls its text.
    m_resultBox->setFixedHeight(std::min(text.height() + bar, int(resultMaximumHeight)));
}

bool ToolCallRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The release has to be inside the header, so a press dragged off it and let go does
        // nothing. Other buttons pass on to the base class.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    // Not consumed: the label still has to handle its own resize.
    if (watched == m_titleLabel && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

void ToolCallRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels' colours were set from the old palette, so they are taken again from the new one.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void ToolCallRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width decides whether lines need the sideways bar, and so the box's height.
    fitResult();
}

} // namespace vesk
