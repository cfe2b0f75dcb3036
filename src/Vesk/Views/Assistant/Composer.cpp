/*
 * Builds the area where a message is written and keeps it in step with its AgentThread, which
 * holds the draft and the attachments. User actions go to the thread through setDraft(),
 * setAttachments(), send() and stop(); the thread's change signals come back to the refresh
 * methods, which read its state anew. The footer also follows the agent hub and the cost
 * preference. The thread is held by a QPointer, so handlers and refreshes test it first and do
 * nothing once it is gone. The attach menu is filled each time it is about to open.
 */
#include "Views/Assistant/Composer.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AttachmentChip.h"
#include "Views/Assistant/ComposerField.h"
#include "Views/Assistant/PaneInk.h"
#include "Agents/AgentModels.h"
#include "App/Workspace.h"
#include "Console/ConsoleModel.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/PlotStore.h"
#include "Preferences/Preferences.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/FlowLayout.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace vesk {

namespace {

// Send and Stop: a symbol in a 22-point circle.
class RoundButton : public QToolButton {
public:
    enum class Look { Send, Stop };
    RoundButton(Look look, QWidget *parent) : QToolButton(parent), m_look(look)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it is, so typing can go on in the message field.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &p = palette();
        QColor fill;
        QColor ink;
        // This paintEvent replaces the style's own drawing, so the disabled look has to be drawn
        // here too. Only Send has one; Stop looks the same enabled or not.
        if (m_look == Look::Stop) {
            fill = SystemColors::label(p);
            fill.setAlphaF(0.10f);
            ink = SystemColors::label(p);
        } else if (isEnabled()) {
            fill = SystemColors::accent(p);
            ink = Qt::white;
        } else {
            fill = SystemColors::label(p);
            fill.setAlphaF(0.08f);
            ink = SystemColors::secondaryLabel(p);
        }
        if (isDown())
            fill = fill.darker(115);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        const qreal points = m_look == Look::Stop ? 9 : 11;
        const QPixmap symbol = Symbols::pixmap(m_look == Look::Stop ? QStringLiteral("stop.fill")
                                                                    : QStringLiteral("arrow.up"),
                                               points, ink, devicePixelRatioF());
        // Centres the symbol by its nominal size: (22 - 11) / 2 = 5.5 from each edge for Send, (22
        // - 9) / 2 = 6.5 for Stop.
        painter.drawPixmap(QPointF((width() - points) / 2, (height() - points) / 2), symbol);
    }

private:
    Look m_look;
};

// The input row's ground: a faint rounded rectangle.
class InputBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The outline's pen is 1 wide and centred on the path. The half-unit inset keeps its outer
        // half inside the widget, where it would otherwise be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        QColor fill = SystemColors::label(palette());
        fill.setAlphaF(0.05f);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(SystemColors::separator(palette()), 1));
        painter.drawPath(shape);
    }
};

// A menu item's text shown verbatim: "&" is no mnemonic.
QString menuLabel(QString text)
{
    // Qt shows a doubled ampersand as a single one, so a script called "a&b" becomes "a&&b" here
    // and reads "a&b" in the menu.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The workspace is kept as a plain reference and has to outlive the composer; the thread may go
// first.
Composer::Composer(Workspace &workspace, AgentThread &thread, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_thread(&thread)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 8);
    column->setSpacing(5);

    // The chips wrap onto more rows rather than widen the composer.
    m_chipsRow = new QWidget(this);
    m_chipsRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_chipsFlow = new FlowLayout(6, m_chipsRow);
    column->addWidget(m_chipsRow);

    m_input = new InputBox(this);
    auto *row = new QHBoxLayout(m_input);
    row->setContentsMargins(6, 4, 5, 4);
    row->setSpacing(8);
    m_attach = new QToolButton(m_input);
    m_attach->setAutoRaise(true);
    m_attach->setPopupMode(QToolButton::InstantPopup);
    // InstantPopup makes the style draw a menu arrow, which would crowd the small plus icon.
    m_attach->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_attach->setFixedSize(22, 22);
    m_attach->setIconSize(QSize(12, 12));
    m_attach->setToolTip(QStringLiteral("Add context: selection, plot, object or the last error"));
    m_attach->setAccessibleName(QStringLiteral("Add context"));
    m_menu = new QMenu(m_attach);
    m_attach->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &Composer::buildAttachMenu);
    // Aligned to the bottom, like the other buttons of the row, so that it stays beside the last
    // line as the field grows.
    row->addWidget(m_attach, 0, Qt::AlignBottom);

    m_field = new ComposerField(m_input);
    m_field->setPrompt(QStringLiteral("Message ") + thread.profile().name);
    m_field->setAccessibleName(QStringLiteral("Message"));
    row->addWidget(m_field, 1, Qt::AlignBottom);

    m_send = new RoundButton(RoundButton::Look::Send, m_input);
    m_send->setToolTip(QStringLiteral("Send (Return)"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_stop = new RoundButton(RoundButton::Look::Stop, m_input);
    m_stop->setToolTip(QStringLiteral("Stop"));
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    // Send and Stop both sit in the row; refreshButtons() shows one at a time.
    row->addWidget(m_send, 0, Qt::AlignBottom);
    row->addWidget(m_stop, 0, Qt::AlignBottom);
    column->addWidget(m_input);

    m_footerRow = new QWidget(this);
    auto *footer = new QHBoxLayout(m_footerRow);
    footer->setContentsMargins(10, 0, 10, 0);
    footer->setSpacing(6);
    // Three labels, because footerTexts() returns at most three texts: model, cost and usage. A
    // fourth text would need a fourth label to be seen.
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(m_footerRow);
        label->setTextFormat(Qt::PlainText);
        label->setFont(SystemFonts::system(10.5));
        PaneInk::follow(label, &SystemColors::tertiaryLabel);
        m_footer.append(label);
        footer->addWidget(label);
    }
    footer->addStretch(1);
    // The height is fixed even while all labels are hidden, so the composer does not jump when the
    // first footer text arrives.
    m_footerRow->setFixedHeight(QFontMetrics(SystemFonts::system(10.5)).height());
    column->addWidget(m_footerRow);

    // No text is passed along: each edit has already reached the thread through setDraft() below.
    connect(m_field, &ComposerField::sendRequested, this, [this] {
        if (m_thread)
            m_thread->send();
    });
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_thread)
            m_thread->send();
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_thread)
            m_thread->stop();
    });
    // Should the thread answer with draftChanged, refreshDraft() finds the same text in the field
    // and leaves it and its cursor alone, which ends the round trip.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_thread)
            m_thread->setDraft(m_field->toPlainText());
    });
    connect(&thread, &AgentThread::draftChanged, this, &Composer::refreshDraft);
    connect(&thread, &AgentThread::attachmentsChanged, this, &Composer::refreshChips);
    connect(&thread, &AgentThread::stateChanged, this, &Composer::refreshButtons);
    connect(&thread, &AgentThread::modelChanged, this, &Composer::refreshFooter);
    connect(&thread, &AgentThread::costChanged, this, &Composer::refreshFooter);
    connect(&workspace.agents(), &AgentHub::usageChanged, this, &Composer::refreshFooter);
    connect(&workspace.agents(), &AgentHub::usageResetsChanged, this, &Composer::refreshFooter);
    connect(&workspace.preferences(), &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String("showAgentCosts"))
            refreshFooter();
    });

    // The signals connected above only report later changes, so the first state is fetched here,
    // once all widgets exist. The first two calls also set up Send and Stop.
    refreshDraft();
    refreshChips();
    refreshFooter();
    refreshIcons();
}

void Composer::refreshIcons()
{
    m_attach->setIcon(Symbols::icon(QStringLiteral("plus"), SystemColors::secondaryLabel(palette()), 12));
}

void Composer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The plus icon is rendered in a fixed ink and has to be made again for a new palette. The
    // round buttons and the input box read the palette each time they paint.
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
}

QString Composer::costText(double total)
{
    // NaN and the infinities also give an empty text. Otherwise 0.004 gives "< $0.01" and 1.239
    // gives "$1.24".
    if (!std::isfinite(total) || total <= 0)
        return QString();
    if (total < 0.01)
        return QStringLiteral("< $0.01");
    return u'$' + QString::number(total, 'f', 2);
}

QString Composer::usageText(const std::optional<double> &usage)
{
    // The figure comes from the CLI's stream: only a sane fraction is
    // turned into a whole percentage.
    if (!usage || !std::isfinite(*usage) || *usage < 0 || *usage > 100)
        return QString();
    // The cast drops the fraction: 0.429 gives 42%, and 0.999 gives 99%, not 100%. A usage of 1.5
    // passes the check and reads 150%. The check has to stay ahead of the cast, since converting
    // NaN or a huge double to an integer is undefined.
    const auto percent = static_cast<long long>(*usage * 100);
    return QString::number(percent) + QStringLiteral("% of 5-hour limit");
}

QStringList Composer::footerTexts(const std::optional<QString> &model, double cost,
                                  const std::optional<double> &usage, bool showCosts)
{
    QStringList texts;
    if (model)
        texts << AgentModels::displayName(*model);
    if (showCosts) {
        texts << costText(cost) << usageText(usage);
    }
    // A missing cost or usage arrives as an empty text and is dropped here, so later ones move up.
    // With a model, a cost of 0 and a usage of 0.42 the list is the model's name and "42% of
    // 5-hour limit".
    texts.removeAll(QString());
    return texts;
}

QStringList Composer::footer() const
{
    QStringList texts;
    for (QLabel *label : m_footer) {
        // Asks whether the label itself was hidden, so the answer is also right before the
        // composer is on screen.
        if (!label->isHidden())
            texts << label->text();
    }
    return texts;
}

void Composer::refreshFooter()
{
    if (!m_thread)
        return;
    const QStringList texts = footerTexts(m_thread->model(), m_thread->cost().total(),
                                          m_workspace.agents().fiveHourUsage(),
                                          m_workspace.preferences().showAgentCosts());
    for (qsizetype i = 0; i < m_footer.size(); ++i) {
        // value() gives an empty string past the end of the list, so a surplus label is cleared as
        // well as hidden.
        m_footer[i]->setText(texts.value(i));
        m_footer[i]->setVisible(i < texts.size());
    }
}

void Composer::refreshDraft()
{
    if (!m_thread)
        return;
    // While the user types, the draft already equals the field's text. Setting it again would
    // throw the cursor to the end and lose the undo history.
    if (m_field->toPlainText() != m_thread->draft()) {
        // Keeps the field's textChanged from writing the draft straight back to the thread. The
        // document's own signals are not blocked, so the field still fits its height to the new
        // text.
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(m_thread->draft());
        m_field->moveCursor(QTextCursor::End);
        m_field->updateGeometry();
    }
    // Needed even when the text was equal, which is the usual case while typing, because Send
    // depends on the draft.
    refreshButtons();
}

void Composer::refreshButtons()
{
    if (!m_thread)
        return;
    const bool busy = m_thread->isBusy();
    m_stop->setVisible(busy);
    m_send->setVisible(!busy);
    // A draft of only spaces or new lines counts as empty, but one attachment is enough to enable
    // Send without any text.
    m_send->setEnabled(!m_thread->draft().trimmed().isEmpty() || !m_thread->attachments().isEmpty());
}

void Composer::refreshChips()
{
    if (!m_thread)
        return;
    // The chips are rebuilt from the thread's list rather than compared with it. The old ones are
    // hidden at once, as deleteLater() keeps them alive until control returns to the event loop.
    for (AttachmentChip *chip : std::as_const(m_chips)) {
        m_chipsFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    const QList<AgentAttachment> &attachments = m_thread->attachments();
    m_chipsRow->setVisible(!attachments.isEmpty());
    for (const AgentAttachment &attachment : attachments) {
        const QUuid id = attachment.id;
        // The chip remembers the attachment's id, not its position, which may have shifted by the
        // time of the click.
        auto *chip = new AttachmentChip(attachment, [this, id] {
            if (!m_thread)
                return;
            // Later: the chip's own button is being clicked.
            QTimer::singleShot(0, this, [this, id] {
                if (!m_thread)
                    return;
                // The list is read when the timer fires, so attachments added in the meantime are
                // kept. An id that is already gone removes nothing.
                QList<AgentAttachment> rest = m_thread->attachments();
                rest.removeIf([&](const AgentAttachment &a) { return a.id == id; });
                m_thread->setAttachments(rest);
            });
        }, m_chipsRow);
        m_chips.append(chip);
        m_chipsFlow->addWidget(chip);
    }
    refreshButtons();
}

void Composer::attach(AgentAttachment::Kind kind)
{
    if (!m_thread)
        return;
    QList<AgentAttachment> attachments = m_thread->attachments();
    // Each attachment gets an id of its own, so the same object attached twice makes two chips
    // that can be removed one by one. The chip itself appears through attachmentsChanged.
    attachments.append(AgentAttachment{QUuid::createUuid(), std::move(kind)});
    m_thread->setAttachments(attachments);
}

void Composer::buildAttachMenu()
{
    // Without this the entries of the previous opening would stay and be repeated.
    m_menu->clear();
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    if (selected && selected->isScript()) {
        const std::shared_ptr<EditorDocument> &script = selected->script();
        // The text view's selection is not observed: it is read now.
        QString selection;
        // With no session the selection stays empty, and an empty selection stands for the whole
        // script below.
        if (EditorSession *session = script->controller().session()) {
            const TextRange range = session->selection();
            selection = session->text().mid(range.location, range.length);
        }
        const QString label = selection.isEmpty()
            ? QStringLiteral("Script \u201C") + script->title() + QStringLiteral("\u201D")
            : QStringLiteral("Selection in \u201C") + script->title() + QStringLiteral("\u201D");
        // The action stays in the menu after it closes, until the next opening. A weak pointer
        // keeps it from holding a closed document alive.
        const std::weak_ptr<EditorDocument> weak = script;
        m_menu->addAction(menuLabel(label), this, [this, weak, selection] {
            // Selected text is the text as it was when the menu opened, while a whole script is
            // read when the item is chosen. If the document has gone by then, nothing is attached.
            if (const std::shared_ptr<EditorDocument> document = weak.lock())
                attach(AgentAttachment::Code{selection.isEmpty() ? document->text() : selection, document->title()});
        });
    }
    if (const std::optional<qint64> page = m_workspace.plots().selectedPage()) {
        // Copied into the action, so the plot that was current at opening is attached even if
        // another page is selected before the click.
        const qint64 number = *page;
        m_menu->addAction(QStringLiteral("Current Plot"), this, [this, number] {
            attach(AgentAttachment::Plot{number});
        });
    }
    if (const std::optional<RErrorInfo> error = m_workspace.console().lastError()) {
        const RErrorInfo info = *error;
        m_menu->addAction(QStringLiteral("Last Error"), this, [this, info] {
            attach(AgentAttachment::Error{info, m_workspace.console().lastFailedCode()});
        });
    }
    const QList<REnvObject> &objects = m_workspace.environment().objects();
    const bool hasData = std::any_of(objects.cbegin(), objects.cend(),
                                     [](const REnvObject &o) { return o.kind == REnvObject::Kind::Data; });
    // Data objects decide whether the submenu appears at all; once it does, it lists objects of
    // the other kinds too.
    if (hasData) {
        QMenu *submenu = m_menu->addMenu(QStringLiteral("Object"));
        for (const REnvObject &object : objects) {
            const QString name = object.name;
            QAction *action = submenu->addAction(menuLabel(name), this, [this, name] {
                attach(AgentAttachment::Object{name});
            });
            // The action's text may hold doubled ampersands, so the plain name is kept here for
            // whoever needs to read it back.
            action->setData(name);
        }
    }
}

void Composer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The field takes the focus once the composer is on screen: whatever
    // had it lets go first, then the field takes it on the next turn.
    if (QWidget *focused = QApplication::focusWidget(); focused && focused != m_field)
        focused->clearFocus();
    // The composer may be hidden again before the timer fires, and a hidden field must not take
    // the focus.
    QTimer::singleShot(0, m_field, [field = QPointer<ComposerField>(m_field)] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace vesk
