/*
 * Builds a centred column with an icon, a title, the problem's text and two buttons. The text
 * comes from the workspace's startup problem and is read again whenever that changes. Try Again
 * only asks the workspace to start R; its result comes back through the same change signal.
 */
#include "Views/Window/RMissingNotice.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

RMissingNotice::RMissingNotice(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    // Together with the stretch at the end, this keeps the column vertically centred.
    column->addStretch(1);
    auto *icon = new SymbolView(QStringLiteral("exclamationmark.triangle"), 40, &SystemColors::secondaryLabel, this);
    icon->setFixedSize(44, 44);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(QStringLiteral("R is not installed"), this);
    m_title->setFont(SystemFonts::system(17, QFont::DemiBold));
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_problem = new QLabel(this);
    // The problem is shown literally; with automatic detection, a text containing markup could be
    // rendered as rich text.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignHCenter);
    // Limits the line length, so a long problem wraps instead of widening the column.
    m_problem->setMaximumWidth(420);
    m_problem->setFont(SystemFonts::system(12));
    column->addWidget(m_problem, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_download = new QPushButton(QStringLiteral("Download R"), this);
    m_download->setDefault(true);
    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    m_tryAgain->setFlat(true);
    buttons->addWidget(m_download);
    buttons->addWidget(m_tryAgain);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Opens the page through the document store's platform object rather than calling the desktop
    // directly.
    connect(m_download, &QPushButton::clicked, this,
            [this] { m_workspace.documents().platform().openURL(QUrl(QString(downloadURL))); });
    connect(m_tryAgain, &QPushButton::clicked, this, [this] { m_workspace.startR(true); });
    connect(&m_workspace, &Workspace::startupProblemChanged, this, &RMissingNotice::refresh);
    refresh();
}

QString RMissingNotice::problem() const
{
    return m_problem->text();
}

void RMissingNotice::refresh()
{
    // Without a problem the label is emptied, so no old text remains.
    m_problem->setText(m_workspace.startupProblem().value_or(QString()));
    // The colour is computed from the current palette and set on the label, so it has to be set
    // again when the palette changes.
    WidgetInk::setTextColor(m_problem, SystemColors::secondaryLabel(palette()));
}

void RMissingNotice::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A switch between light and dark arrives here as a palette change.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
