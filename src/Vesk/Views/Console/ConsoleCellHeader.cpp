/*
 * Lays out the head of a console cell as one row of mark, code or title, and status, and fills it
 * from a ConsoleModel::Cell. The constructor builds the widgets once; setCell() then supplies
 * texts, fonts and visibility, and keeps a copy of the cell. updateColors() reads that copy and
 * the hover flag, so it has to run after either changes, and again when the palette does.
 */
#include "Views/Console/ConsoleCellHeader.h"

#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/CodeEditorView.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vesk {

ConsoleCellHeader::ConsoleCellHeader(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_controller(std::make_unique<CodeEditorController>())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mark = new QLabel(QStringLiteral("\u203A"), this);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    m_editor = new CodeEditorView(m_controller.get(), EditorConfiguration(12.5, 2, true, false, false, true),
                                  EditorMode::display, CodeLanguage::r, this);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_editor, 1, Qt::AlignTop);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->hide();
    row->addWidget(m_title, 1, Qt::AlignTop);
    // Hover cards and Ctrl-click over the code, as in a script.
    Workspace *ws = &m_workspace;
    // Whether a hook exists is checked once, here, so it must be set on the workspace before the
    // header is built. The lambda looks the hook up again at each request.
    if (ws->hooks().hoverContent)
        m_editor->setHoverProvider([ws](const HoverRequest &request, QObject *context, auto reply) {
            ws->hooks().hoverContent(*ws, request, context, std::move(reply));
        });
    if (ws->hooks().jumpToDefinition)
        m_editor->setOnJumpToDefinition([ws](const HoverRequest &request) { ws->hooks().jumpToDefinition(*ws, request); });

    // The status labels sit in a widget of their own, which has no stretch: the code or the title
    // takes the remaining width.
    auto *meta = new QWidget(this);
    auto *metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(6);
    m_origin = new QLabel(meta);
    m_origin->setFont(SystemFonts::system(10.5, QFont::Medium));
    m_spinner = new BusySpinner(11, meta);
    metaRow->addWidget(m_spinner);
    m_ending = new QLabel(meta);
    m_ending->setFont(SystemFonts::system(10.5));
    metaRow->addWidget(m_ending);
    m_duration = new QLabel(meta);
    // The desktop's UI fonts draw digits of one width.
    m_duration->setFont(SystemFonts::system(10.5));
    metaRow->addWidget(m_duration);
    // Last, so that the file names of all entries share one right edge
    // whatever state or duration stands before them.
    metaRow->addWidget(m_origin);
    row->addWidget(meta, 0, Qt::AlignTop);
    updateColors();
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// CodeEditorController, which the header only declares.
ConsoleCellHeader::~ConsoleCellHeader() = default;

QString ConsoleCellHeader::formatDuration(double seconds)
{
    // printf rounding, so 0.9996 s reads "1000 ms", not "1.00 s".
    if (seconds < 1.0)
        return QString::asprintf("%.0f ms", seconds * 1000);
    // There is no form for minutes: 75 seconds reads "75.00 s".
    return QString::asprintf("%.2f s", seconds);
}

void ConsoleCellHeader::setCell(const ConsoleModel::Cell &cell, qreal fontSize)
{
    m_cell = cell;
    // m_fontSize starts at 0, so the first call with a real size sets the fonts and replaces the
    // editor's initial 12.5. Later calls with the same size skip this.
    if (fontSize != m_fontSize) {
        m_fontSize = fontSize;
        m_mark->setFont(SystemFonts::monospaced(fontSize, QFont::Bold));
        m_editor->setConfiguration(EditorConfiguration(fontSize, 2, true, false, false, true));
        m_title->setFont(SystemFonts::system(fontSize, QFont::Medium));
    }
    m_editor->setText(cell.code.value_or(QString()));
    // Code wins over a title. A cell with neither shows an empty editor, not an empty title.
    const bool titled = !cell.code && cell.title;
    m_title->setText(titled ? *cell.title : QString());
    m_title->setVisible(titled);
    m_editor->setVisible(!titled);

    // Only runs from an editor or the agent are labelled; for other origins the label is emptied
    // and hidden.
    const bool labelled =
        cell.origin.kind() == ExecOrigin::Kind::Editor || cell.origin.kind() == ExecOrigin::Kind::Agent;
    m_origin->setText(labelled ? cell.origin.label() : QString());
    m_origin->setVisible(labelled);
    const bool running = cell.state == ConsoleModel::Cell::State::Running;
    using State = ConsoleModel::Cell::State;
    const QString ending = cell.state == State::Interrupted  ? QStringLiteral("Interrupted")
                           : cell.state == State::Terminated ? QStringLiteral("R was terminated")
                           : cell.state == State::Crashed    ? QStringLiteral("R crashed")
                                                             : QString();
    m_spinner->setVisible(running);
    m_ending->setText(ending);
    m_ending->setVisible(!ending.isEmpty());
    const std::optional<double> duration = cell.duration();
    // A cell shows at most one of spinner, ending and duration. One interrupted after 2 seconds
    // reads "Interrupted", and its "2.00 s" label stays hidden.
    m_duration->setVisible(!running && ending.isEmpty() && duration.has_value());
    m_duration->setText(duration ? formatDuration(*duration) : QString());
    // Must come after m_cell is stored, since the colours of the mark and the ending depend on its
    // state.
    updateColors();
    // The new text may need another height, so the parent layout is told to ask for the size
    // again.
    updateGeometry();
}

bool ConsoleCellHeader::showsDuration() const
{
    // isHidden() reports the label's own flag, so the answer holds even while the window itself is
    // not on screen. Hovering has to be checked apart, since without it the label is only
    // transparent.
    return !m_duration->isHidden() && m_hovering;
}

void ConsoleCellHeader::updateColors()
{
    const QPalette &pal = palette();
    QColor muted = SystemColors::secondaryLabel(pal);
    // Scales the alpha the palette colour already has instead of replacing it: 0.5 becomes 0.3.
    muted.setAlphaF(muted.alphaF() * 0.6f);
    WidgetInk::setTextColor(m_mark, m_cell.state == ConsoleModel::Cell::State::Running ? SystemColors::accent(pal) : muted);
    WidgetInk::setTextColor(m_origin, SystemColors::secondaryLabel(pal));
    WidgetInk::setTextColor(m_title, SystemColors::label(pal));
    // Stopped on purpose in orange; R's own end in red.
    WidgetInk::setTextColor(m_ending, m_cell.state == ConsoleModel::Cell::State::Interrupted ? SystemColors::orange(pal)
                                                                                             : SystemColors::red(pal));
    QColor faint = SystemColors::tertiaryLabel(pal);
    // Transparent rather than hidden, so the header does not shift.
    if (!m_hovering)
        faint.setAlpha(0);
    WidgetInk::setTextColor(m_duration, faint);
}

void ConsoleCellHeader::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    updateColors();
}

int ConsoleCellHeader::heightForWidth(int width) const
{
    // The row layout knows how high the code or the wrapped title gets at this width. This answer
    // is what hasHeightForWidth() promises to the parent layout.
    return layout()->totalHeightForWidth(width);
}

void ConsoleCellHeader::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void ConsoleCellHeader::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ConsoleCellHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}

} // namespace vesk
