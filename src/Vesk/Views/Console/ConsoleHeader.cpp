/*
 * Shows R's working directory in the console's title strip and clears the console through the
 * workspace. refresh() rewrites the path at each workingDirectoryChanged signal, and
 * updateColors() recolours path and icon when the palette changes. The constructor calls both
 * once, so the strip is filled before any signal arrives.
 */
#include "Views/Console/ConsoleHeader.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "PathText.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/ElidedLabel.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vesk {

ConsoleHeader::ConsoleHeader(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    auto *title = new QLabel(QStringLiteral("Console"), this);
    title->setFont(SystemFonts::system(12, QFont::DemiBold));
    row->addWidget(title);

    m_path = new ElidedLabel(this);
    m_path->setTextFont(SystemFonts::system(11));
    // Cutting at the left keeps the innermost folder in view.
    m_path->setElideMode(Qt::ElideLeft);
    m_path->setMaximumLines(1);
    // With an ignored width hint a long path cannot force the console wider; the stretch gives it
    // the space left over.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_path, 1);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setToolTip(KeyBindings::withShortcut(QStringLiteral("Clear console"), KeyCommand::clearConsole));
    m_clear->setAccessibleName(QStringLiteral("Clear console"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_workspace.console().clear(); });
    row->addWidget(m_clear);

    connect(&workspace.environment(), &EnvironmentListing::workingDirectoryChanged, this, &ConsoleHeader::refresh);
    refresh();
    updateColors();
}

QString ConsoleHeader::displayPath(const QString &path, const QString &home)
{
    // The home folder is matched on the path as given, before displayName() changes it: with home
    // /home/u, /home/u/work becomes ~/work.
    return PathText::displayName(PathText::abbreviatingHome(path, home));
}

QString ConsoleHeader::shownPath() const
{
    return m_path->text();
}

void ConsoleHeader::refresh()
{
    m_path->setText(displayPath(m_workspace.environment().workingDirectory(), QDir::homePath()));
    // The tooltip keeps the home folder written out, unlike the label.
    m_path->setToolTip(PathText::displayName(m_workspace.environment().workingDirectory()));
}

void ConsoleHeader::updateColors()
{
    const QColor secondary = SystemColors::secondaryLabel(palette());
    m_path->setColor(secondary);
    // The icon is made in a given colour, so it must be made anew for each palette.
    m_clear->setIcon(Symbols::icon(QStringLiteral("trash"), secondary, 14));
}

void ConsoleHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}

} // namespace vesk
