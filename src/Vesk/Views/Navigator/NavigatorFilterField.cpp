#include "Views/Navigator/NavigatorFilterField.h"

#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace vesk {

NavigatorFilterField::NavigatorFilterField(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("navigatorFilter"));
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(5);

    m_symbol = new SymbolView(QStringLiteral("line.3.horizontal.decrease"), 12, &SystemColors::secondaryLabel, this);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("navigatorFilterField"));
    m_field->setPlaceholderText(QStringLiteral("Filter"));
    m_field->setFont(SystemFonts::system(12));
    m_field->setFrame(false);
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette transparent = m_field->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(transparent);
    m_field->setText(workspace.viewState().navigatorFilter());
    layout->addWidget(m_field, 1);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearFilter"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIconSize(QSize(13, 13));
    m_clear->setFixedSize(16, 16);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    layout->addWidget(m_clear, 0, Qt::AlignVCenter);
    paintIcons();

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_workspace.viewState().setNavigatorFilter(text); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_workspace.viewState().setNavigatorFilter(QString()); });
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this, &NavigatorFilterField::follow);
    follow();
}

void NavigatorFilterField::follow()
{
    const QString &text = m_workspace.viewState().navigatorFilter();
    if (m_field->text() != text)
        m_field->setText(text);
    m_clear->setVisible(!text.isEmpty());
}

void NavigatorFilterField::paintIcons()
{
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), SystemColors::tertiaryLabel(palette()), 13));
}

void NavigatorFilterField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_clear)
        paintIcons();
}

void NavigatorFilterField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF capsule = rect();
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace vesk
