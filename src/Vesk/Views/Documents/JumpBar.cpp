/*
 * Shows a script's path, the landmark at the caret and the file's state in one row, each kept
 * current by its own method. Document, caret and workspace signals call only the methods whose
 * input they touch: rebuildPath() replaces the path's widgets, refreshCurrent() updates the
 * outline button, and refreshState() shows or hides the labels at the right. Landmarks are
 * computed from the document's text when asked for, and the menu is filled just before it opens.
 * Labels that may be elided keep their whole text in a property, which the accessors read back.
 */
#include "Views/Documents/JumpBar.h"

#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/EditorDocument.h"
#include "RSyntax/Outline.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Documents/JumpPath.h"
#include "Views/Documents/TabDescription.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace vesk {

namespace {

constexpr qreal textPoints = 11.5;
constexpr qreal symbolPoints = 11;
constexpr int titleWidth = 220;

// Takes a palette like the SystemColors functions do, so that it can be passed by address as a
// symbol's ink.
QColor folderBlue(const QPalette &palette)
{
    QColor blue = SystemColors::blue(palette);
    blue.setAlphaF(0.75f);
    return blue;
}

SymbolView *chevron(QWidget *parent)
{
    return new SymbolView(QStringLiteral("chevron.compact.right"), symbolPoints, &SystemColors::tertiaryLabel, parent);
}

QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(SystemFonts::system(textPoints));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A name that takes its text's width while the bar has room and is elided
// when the bar is full, down to a few characters' width.
class PathLabel : public QLabel {
public:
    // The property keeps the whole name where JumpBar::pathNames() can read it, since text() may
    // return the elided form.
    PathLabel(const QString &text, int minimum, QWidget *parent) : QLabel(parent), m_full(text), m_minimum(minimum)
    {
        setFont(SystemFonts::system(textPoints));
        setTextFormat(Qt::PlainText);
        setProperty("fullText", text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    // Measured from the whole name, not from the text shown. An elided label would otherwise ask
    // only for its shortened width and could not grow back when the bar gets wider.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(m_full) + 1, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        // The minimum is a cap, not a floor: with m_minimum 24 a name whose hint is 100 pixels may
        // shrink to 24, while one whose hint is 16 asks for 16 and no more.
        return {std::min(sizeHint().width(), m_minimum), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, width());
        if (shown != text())
            QLabel::setText(shown);
        // The tooltip appears only while the name is cut; an empty string removes it once the name
        // fits again.
        setToolTip(shown != m_full ? m_full : QString());
    }

private:
    QString m_full;
    int m_minimum;
};

QColor symbolColor(OutlineItem::Kind kind, const QPalette &palette)
{
    return kind == OutlineItem::Kind::function ? SystemColors::purple(palette) : SystemColors::secondaryLabel(palette);
}

} // namespace

// Builds all widgets first, then connects the signals, and last runs the three refresh methods,
// which write to widgets created further up and so cannot run earlier.
JumpBar::JumpBar(Workspace &workspace, std::shared_ptr<EditorDocument> document, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_document(std::move(document))
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(4);
    // The path has a layout of its own inside the row, so rebuildPath() can empty it without
    // touching the outline button and the state labels.
    m_pathRow = new QHBoxLayout;
    m_pathRow->setSpacing(4);
    row->addLayout(m_pathRow);
    row->addWidget(chevron(this));

    m_menu = new QMenu(this);
    m_outline = new QToolButton(this);
    m_outline->setAutoRaise(true);
    m_outline->setPopupMode(QToolButton::InstantPopup);
    m_outline->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_outline->setIconSize(QSize(int(symbolPoints), int(symbolPoints)));
    m_outline->setFont(SystemFonts::system(textPoints));
    m_outline->setMenu(m_menu);
    m_outline->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0 2px; }"
                                            "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_outline->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Filling the menu as it opens means that edits need not keep it up to date.
    connect(m_menu, &QMenu::aboutToShow, this, &JumpBar::fillMenu);
    row->addWidget(m_outline);
    row->addStretch(1);

    m_format = textLabel(QString(), this);
    m_deleted = textLabel(QStringLiteral("Deleted"), this);
    m_deleted->setToolTip(QStringLiteral("The file was deleted or moved. Save to write it again."));
    m_edited = textLabel(QStringLiteral("Edited"), this);
    row->addWidget(m_format);
    row->addWidget(m_deleted);
    row->addWidget(m_edited);

    EditorDocument *doc = m_document.get();
    // These change the names in the path. The landmark is looked up again as well, because items()
    // parses by the document's language, which may follow the file's name.
    for (auto signal : {&EditorDocument::urlChanged, &EditorDocument::suggestedNameChanged,
                        &EditorDocument::untitledIndexChanged})
        connect(doc, signal, this, [this] {
            rebuildPath();
            refreshCurrent();
        });
    // An edit can move or rename landmarks and change the edited state, but it leaves the path
    // alone.
    connect(doc, &EditorDocument::textChanged, this, [this] {
        refreshCurrent();
        refreshState();
    });
    for (auto signal : {&EditorDocument::savedTextChanged, &EditorDocument::encodingChanged,
                        &EditorDocument::lineEndingChanged, &EditorDocument::diskStateChanged})
        connect(doc, signal, this, &JumpBar::refreshState);
    connect(&doc->controller(), &CodeEditorController::cursorLineChanged, this, &JumpBar::refreshCurrent);
    connect(&m_workspace, &Workspace::projectURLChanged, this, &JumpBar::rebuildPath);

    rebuildPath();
    refreshCurrent();
    refreshState();
}

// Nothing is kept between calls: the current text is handed to the outline each time, so the lines
// returned fit the text at that moment and should not be held across edits.
QList<OutlineItem> JumpBar::items() const
{
    return Outline::items(m_document->text(), toSourceLanguage(m_document->language()));
}

void JumpBar::rebuildPath()
{
    // takeAt() gives up ownership of the layout item, and deleting an item does not delete its
    // widget, so both are deleted here. The label pointers in m_pathLabels dangle from then on,
    // hence the clear() that follows.
    while (QLayoutItem *item = m_pathRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_pathLabels.clear();
    const QStringList names = JumpPath::components(m_document->url(), m_document->title(), m_workspace.projectURL());
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            m_pathRow->addWidget(chevron(this));
        // The last name is the file, those before it are folders: "proj", "R", "a.R" gives two
        // folder symbols and one for the file, with a chevron between neighbours.
        const bool file = i == names.size() - 1;
        auto *symbol = file ? new SymbolView(TabDescription::describe(OpenItem(m_document)).symbol, symbolPoints,
                                             &SystemColors::accent, this)
                            : new SymbolView(QStringLiteral("folder.fill"), symbolPoints, &folderBlue, this);
        m_pathRow->addWidget(symbol);
        // Folder names give way before the file's name does.
        QLabel *label = new PathLabel(names[i], file ? 240 : 24, this);
        m_pathRow->addWidget(label);
        m_pathLabels.append(label);
    }
}

void JumpBar::refreshCurrent()
{
    // Empty when the text has no landmark or the caret stands above the first one; the button then
    // shows a neutral symbol and "No selection" in the secondary colour.
    m_current = JumpPath::current(items(), m_document->controller().cursorLine());
    const QString title = m_current ? m_current->title : QStringLiteral("No selection");
    const QColor ink = m_current ? SystemColors::label(palette()) : SystemColors::secondaryLabel(palette());
    const QString symbol = m_current ? JumpPath::symbol(m_current->kind) : QStringLiteral("list.bullet.indent");
    const QColor symbolInk = m_current ? symbolColor(m_current->kind, palette()) : SystemColors::secondaryLabel(palette());
    m_outline->setIcon(Symbols::icon(symbol, symbolInk, symbolPoints));
    // The button's size policy is fixed, so the layout will not shorten it; the title is cut to
    // titleWidth pixels here. The whole title goes into the tooltip when cut, and into the
    // property that currentTitle() reads.
    m_outline->setText(m_outline->fontMetrics().elidedText(title, Qt::ElideRight, titleWidth));
    m_outline->setToolTip(title != m_outline->text() ? title : QString());
    m_outline->setProperty("fullTitle", title);
    WidgetInk::setTextColor(m_outline, ink);
    QPalette buttonPalette = m_outline->palette();
    buttonPalette.setColor(QPalette::ButtonText, ink);
    m_outline->setPalette(buttonPalette);
}

void JumpBar::refreshState()
{
    const std::optional<QString> format = JumpPath::fileFormat(m_document->encoding(), m_document->lineEnding(),
                                                                 m_document->mixedText().has_value());
    // Without a format the label is only hidden and keeps its former text, so a reader has to
    // check the label's visibility before its text, as stateTexts() does.
    m_format->setVisible(format.has_value());
    if (format) {
        m_format->setText(*format);
        m_format->setToolTip(QStringLiteral("Saved as ") + *format + QStringLiteral(", like the file on disk"));
    }
    m_deleted->setVisible(m_document->diskState() == DiskState::deleted);
    m_edited->setVisible(m_document->isEdited());
    // The colours are set on each run, whether or not a label shows, so that changeEvent() can
    // call this method to follow a new palette.
    WidgetInk::setTextColor(m_format, SystemColors::tertiaryLabel(palette()));
    WidgetInk::setTextColor(m_deleted, SystemColors::secondaryLabel(palette()));
    WidgetInk::setTextColor(m_edited, SystemColors::tertiaryLabel(palette()));
}

QStringList JumpBar::pathNames() const
{
    QStringList names;
    for (const QLabel *label : m_pathLabels)
        names.append(label->property("fullText").toString());
    return names;
}

QString JumpBar::currentTitle() const
{
    return m_outline->property("fullTitle").toString();
}

QStringList JumpBar::stateTexts() const
{
    QStringList texts;
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the bar or its window is not yet shown, and the list would come out empty.
    for (const QLabel *label : {m_format, m_deleted, m_edited}) {
        if (!label->isHidden())
            texts.append(label->text());
    }
    return texts;
}

// Fills the menu first, since aboutToShow does not fire for a caller who only inspects it.
QMenu *JumpBar::outlineMenu()
{
    fillMenu();
    return m_menu;
}

void JumpBar::fillMenu()
{
    // clear() deletes the actions the menu owns, and their connections go with them, so entries do
    // not pile up from one opening to the next.
    m_menu->clear();
    const QList<OutlineItem> landmarks = items();
    // A disabled entry stands in, so that the button still opens something and says why there is
    // nothing to choose.
    if (landmarks.isEmpty())
        m_menu->addAction(QStringLiteral("No sections or functions"))->setEnabled(false);
    for (const OutlineItem &item : landmarks) {
        QAction *action = m_menu->addAction(Symbols::icon(JumpPath::symbol(item.kind), symbolColor(item.kind, palette()), 14),
                                            JumpPath::menuTitle(item));
        // The item is captured by value because the list it comes from ends with this method,
        // while the action lives until the next clear().
        connect(action, &QAction::triggered, this, [this, item] { choose(item); });
    }
}

void JumpBar::choose(const OutlineItem &item)
{
    CodeEditorController &controller = m_document->controller();
    if (EditorSession *session = controller.session())
        session->reveal(item.line - 1, true);
    controller.focus();
}

void JumpBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the two methods that resolve colours themselves run again. The path's symbols were
    // given colour functions, so its row is not rebuilt.
    if (event->type() == QEvent::PaletteChange) {
        refreshCurrent();
        refreshState();
    }
}

} // namespace vesk
