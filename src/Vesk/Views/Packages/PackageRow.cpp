/*
 * Shows one package as a row of labels and a check box, and turns clicks, the double click and the
 * menu into calls on the workspace. The row works on its own copy of the package and never edits
 * it: loading, detaching, updating and removing are requests to the package store, and a new state
 * arrives as a new row. Menu and question callbacks can run long after they were made, so they
 * hold the workspace through a QPointer.
 */
#include "Views/Packages/PackageRow.h"

#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "PathText.h"
#include "Panes/HelpModel.h"
#include "Panes/PackageStore.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Packages/PackageRowAccessible.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

PackageRow::PackageRow(Workspace &workspace, const RPackage &package, const std::optional<QString> &update,
                       QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_package(package), m_updateVersion(update)
{
    setObjectName(QStringLiteral("packageRow"));
    // Its double click, "Show Documentation", as an accessibility action;
    // known before the name is set, which makes Qt build the interface.
    PackageRowAccessible::install();
    setAccessibleName(package.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(8);
    m_check = new QCheckBox(this);
    // Set before the connection below; the handler listens to clicked, which setChecked() does not
    // emit, so putting the box back inside it does not call it again.
    m_check->setChecked(package.attached);
    m_check->setToolTip(package.attached ? QStringLiteral("Detach ") + package.name
                                         : QStringLiteral("Load ") + package.name + QStringLiteral(" with library()"));
    row->addWidget(m_check, 0, Qt::AlignTop);
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) {
        // The box follows R, not the click: R's next state sets it.
        m_check->setChecked(m_package.attached);
        m_workspace.packages().setAttached(m_package, on);
    });

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = new QLabel(package.name, this);
    m_name->setFont(SystemFonts::system(12.5, QFont::DemiBold));
    nameLine->addWidget(m_name);
    const QFont digits = SystemFonts::system(11);
    m_version = new QLabel(package.version, this);
    m_version->setFont(digits);
    nameLine->addWidget(m_version);
    // Without a newer version the label stays as a hidden, empty one, so updateLabel() is never
    // null.
    m_update = new QLabel(update ? QStringLiteral("\u2192 ") + *update : QString(), this);
    m_update->setObjectName(QStringLiteral("packageUpdate"));
    m_update->setFont(digits);
    m_update->setVisible(update.has_value());
    nameLine->addWidget(m_update);
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    m_title = new QLabel(package.title.value_or(QString()), this);
    m_title->setFont(SystemFonts::system(11));
    m_title->setWordWrap(true);
    m_title->setVisible(package.title.has_value());
    // Ignored across, so a long title cannot widen the row and wraps at the width it is given;
    // Fixed down, so the height set by fitTitle() holds.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    text->addWidget(m_title);
    row->addLayout(text, 1);
    paintColours();
}

// A new width can change how many lines the title wraps to, so the height is fitted again after
// each resize.
void PackageRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

// The list sizes rows by their hints, which know nothing of wrapping: the
// title takes the height its lines need at its width, two lines at most.
void PackageRow::fitTitle()
{
    // Nothing to fit for a package without a title or before the layout has given a width.
    // isVisibleTo() leaves out whether the row itself is on screen, so a row not yet shown is
    // still fitted.
    if (!m_title->isVisibleTo(this) || m_title->width() <= 0)
        return;
    const QFontMetrics metrics(m_title->font());
    // The rectangle is far taller than any title, so the width alone decides the wrapping.
    const int needed = metrics.boundingRect(QRect(0, 0, m_title->width(), 1 << 20), Qt::TextWordWrap, m_title->text()).height();
    // At least one line, and at most two with 2 pixels to spare. With a line spacing of 14, a
    // title that needs 42 gets 30, one that needs 28 keeps 28, and an empty one gets 14.
    const int height = std::min(std::max(needed, metrics.lineSpacing()), metrics.lineSpacing() * 2 + 2);
    // Setting the height makes the layout run again and can resize the row, which leads back here;
    // the check ends that loop. The minimum is compared too, because the layout may have given the
    // right height without it being fixed.
    if (m_title->height() != height || m_title->minimumHeight() != height)
        m_title->setFixedHeight(height);
}

// The labels carry palettes of their own, so their colours have to be derived again when the row's
// palette changes.
void PackageRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintColours();
}

// Changes the text colour alone in a copy of each label's palette. The resulting palette events go
// to the labels and not to the row, so changeEvent() does not call this in a loop.
void PackageRow::paintColours()
{
    const auto tint = [this](QLabel *label, const QColor &colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    tint(m_version, SystemColors::secondaryLabel(palette()));
    tint(m_title, SystemColors::secondaryLabel(palette()));
    tint(m_update, SystemColors::accent(palette()));
}

void PackageRow::mouseDoubleClickEvent(QMouseEvent *) { openIndex(); }

void PackageRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu(this);
    // The popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Builds a new menu from the row's present state on each call. The row is the context of the
// actions, so they stop working once it is destroyed, even if the menu lives on under another
// parent.
QMenu *PackageRow::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Show Documentation"), this, guarded(this, [this] { openIndex(); }));
    const RPackage package = m_package;
    QPointer<Workspace> workspace(&m_workspace);
    // The label and the request come from the same copy, so the action does what its text says.
    menu->addAction(package.attached ? QStringLiteral("Detach") : QStringLiteral("Load"), this, [workspace, package] {
        if (workspace)
            workspace->packages().setAttached(package, !package.attached);
    });
    if (m_updateVersion) {
        menu->addAction(QStringLiteral("Update"), this, [workspace, package] {
            if (workspace)
                workspace->packages().install({package.name});
        });
    }
    menu->addSeparator();
    QAction *remove =
        menu->addAction(QStringLiteral("Remove\u2026"), this, guarded(this, [this] { confirmRemove(); }));
    // For a package of priority "base" the entry stays in the menu but cannot be chosen.
    remove->setEnabled(package.priority != QStringLiteral("base"));
    return menu;
}

// Opens the page by its path on R's help server; for dplyr that is
// /library/dplyr/html/00Index.html. The Help tab is selected before the inspector is shown, so the
// inspector appears with the right tab.
void PackageRow::openIndex()
{
    m_workspace.help().open(QStringLiteral("/library/") + m_package.name + QStringLiteral("/html/00Index.html"),
                            std::nullopt);
    m_workspace.viewState().setInspectorTab(InspectorTab::Help);
    m_workspace.viewState().setShowInspector(true);
}

QString PackageRow::removeMessage(const RPackage &package)
{
    return QStringLiteral("Remove the package \u201c") + package.name + QStringLiteral("\u201d?");
}

// Takes the home folder as an argument, so the text follows from its inputs alone. Without a known
// library the sentence ends "deletes it from its library."
QString PackageRow::removeInformativeText(const RPackage &package, const QString &home)
{
    // "~" only for the home folder itself or a path inside it.
    const QString location = package.library ? PathText::abbreviatingHome(*package.library, home)
                                             : QStringLiteral("its library");
    return QStringLiteral("This runs remove.packages() and deletes it from ") + location + QLatin1Char('.');
}

// Returns without waiting for the answer. The list may be rebuilt and this row deleted meanwhile,
// so the callback captures a copy of the package and not the row.
void PackageRow::confirmRemove()
{
    const RPackage package = m_package;
    QPointer<Workspace> workspace(&m_workspace);
    m_workspace.present(WorkspaceAlert{removeMessage(package), removeInformativeText(package, QDir::homePath()),
                                       {QStringLiteral("Remove"), QStringLiteral("Cancel")}},
                        [workspace, package](int answer) {
                            // The answer is the position in the list of buttons: 0 is Remove, and
                            // anything else leaves the package alone.
                            if (workspace && answer == 0)
                                workspace->packages().remove(package);
                        });
}

} // namespace vesk
