#include "Views/Hover/RowHoverCards.h"

#include "App/HoverService.h"
#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Preferences/Preferences.h"
#include "R/RLiteral.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverPopover.h"

#include <QEvent>
#include <QWidget>

namespace vesk {

RowHoverCards::RowHoverCards(Workspace &workspace, QWidget *host)
    : QObject(host), m_workspace(&workspace), m_host(host)
{
    m_fetchTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the waits are the user's setting
    // and the card's grace period.
    m_fetchTimer.setTimerType(Qt::PreciseTimer);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    m_closeTimer.setInterval(closeWait);
    connect(&m_fetchTimer, &QTimer::timeout, this, &RowHoverCards::fetch);
    connect(&m_closeTimer, &QTimer::timeout, this, &RowHoverCards::closeUnlessInside);
    // A card goes with its object, and with the rows' view.
    connect(&workspace.environment(), &EnvironmentListing::environmentChanged, this, &RowHoverCards::dropGoneTarget);
    if (host)
        host->installEventFilter(this);
}

RowHoverCards::~RowHoverCards() = default;

void RowHoverCards::enter(const QString &token, const std::optional<QString> &qualifier, const QRect &globalRect)
{
    ++m_generation;
    m_fetchTimer.stop();
    const Row row{token, qualifier};
    // Back on the row of the open card: it stays. The card of another row
    // still closes unless this row's card replaces it first.
    if (m_shown == row)
        m_closeTimer.stop();
    const qint64 delay = m_workspace ? m_workspace->preferences().hoverDelay() : -1;
    if (delay < 0)
        return;
    m_pending = row;
    m_pendingRect = globalRect;
    m_fetchTimer.start(int(std::min<qint64>(delay, 60000)) + extraWait);
}

void RowHoverCards::leave()
{
    ++m_generation;
    m_fetchTimer.stop();
    m_pending.reset();
    if (m_shown)
        m_closeTimer.start();
}

void RowHoverCards::watch(QWidget *row, const QString &token, const std::optional<QString> &qualifier)
{
    m_watched.insert(row, Row{token, qualifier});
    row->installEventFilter(this);
    connect(row, &QObject::destroyed, this, [this](QObject *gone) {
        const std::optional<Row> row = m_watched.take(gone);
        // The chip of the card shown went with its console cell.
        if (row && row == m_shown)
            dismiss();
    });
}

void RowHoverCards::dropGoneTarget()
{
    if (!m_workspace)
        return;
    const auto gone = [this](const Row &row) {
        // An object's row, or a column's, whose data frame is its qualifier.
        QString name = row.qualifier.value_or(row.token);
        if (row.qualifier) {
            if (name.size() >= 2 && name.startsWith(u'`') && name.endsWith(u'`'))
                name = name.mid(1, name.size() - 2);
            else if (!RLiteral::isSyntacticName(name))
                return false;
        }
        for (const REnvObject &object : m_workspace->environment().objects()) {
            if (object.name == name)
                return false;
        }
        return true;
    };
    if (m_pending && gone(*m_pending)) {
        ++m_generation;
        m_fetchTimer.stop();
        m_pending.reset();
    }
    if (m_shown && gone(*m_shown))
        dismiss();
}

bool RowHoverCards::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Hide) {
        ++m_generation;
        m_fetchTimer.stop();
        m_pending.reset();
        dismiss();
        return QObject::eventFilter(watched, event);
    }
    const auto it = m_watched.constFind(watched);
    if (it != m_watched.constEnd()) {
        auto *row = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Enter)
            enter(it->token, it->qualifier, QRect(row->mapToGlobal(QPoint(0, 0)), row->size()));
        else if (event->type() == QEvent::Leave)
            leave();
    }
    return QObject::eventFilter(watched, event);
}

void RowHoverCards::fetch()
{
    if (!m_pending || !m_workspace)
        return;
    const Row row = *m_pending;
    const QRect rect = m_pendingRect;
    const quint64 generation = m_generation;
    emit asked(row.token);
    m_workspace->hovers().hover(row.token, row.qualifier, this, [this, row, rect, generation](std::optional<HoverInfo> info) {
        // A fetch whose row was left since changes nothing.
        if (generation != m_generation || !info)
            return;
        show(*info, row, rect);
    });
}

void RowHoverCards::show(const HoverInfo &info, const Row &row, const QRect &rect)
{
    if (!m_workspace)
        return;
    if (!m_popover) {
        m_popover = std::make_unique<HoverPopover>(m_host);
        connect(m_popover.get(), &HoverPopover::entered, this, &RowHoverCards::cardEntered);
        connect(m_popover.get(), &HoverPopover::left, this, &RowHoverCards::cardLeft);
        connect(m_popover.get(), &HoverPopover::closeRequested, this, [this] {
            // The click may be the start of a menu action on the row: no
            // card of it comes back until the pointer enters a row again.
            ++m_generation;
            m_fetchTimer.stop();
            m_pending.reset();
            dismiss();
        });
    }
    auto *card = new HoverCard(*m_workspace, info, row.qualifier, guarded(this, [this] { dismiss(); }));
    m_closeTimer.stop();
    m_insideCard = false;
    m_shown = row;
    m_popover->present(card, rect, HoverPopover::Side::trailing);
}

HoverCard *RowHoverCards::card() const
{
    return m_popover && m_shown ? qobject_cast<HoverCard *>(m_popover->card()) : nullptr;
}

void RowHoverCards::dismiss()
{
    m_closeTimer.stop();
    m_shown.reset();
    // The pointer may be inside the card as it goes; the next card must
    // still close when the pointer leaves its row.
    m_insideCard = false;
    if (m_popover)
        m_popover->dismiss();
}

void RowHoverCards::closeUnlessInside()
{
    if (!m_insideCard)
        dismiss();
}

void RowHoverCards::cardEntered()
{
    if (m_shown)
        m_insideCard = true;
}

void RowHoverCards::cardLeft()
{
    m_insideCard = false;
    ++m_generation;
    m_fetchTimer.stop();
    m_pending.reset();
    if (m_shown)
        m_closeTimer.start();
}

} // namespace vesk
