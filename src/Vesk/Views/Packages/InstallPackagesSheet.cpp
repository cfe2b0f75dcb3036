/*
 * Builds a fixed-width dialog around one text field and derives the rest of its state from that
 * text and from the package store. Edits and the store's signals all lead to refresh(), which sets
 * the Install button, the loading and failure rows and the suggestion buttons. A clicked
 * suggestion rewrites the field, which leads to refresh() again. install() parses the text once
 * more, hands the names to the store and closes the dialog, which then deletes itself.
 */
#include "Views/Packages/InstallPackagesSheet.h"

#include "Panes/InstallPackageNames.h"
#include "Panes/PackageStore.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/BusySpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

InstallPackagesSheet::InstallPackagesSheet(PackageStore &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("installPackagesSheet"));
    setWindowTitle(QStringLiteral("Install Packages"));
    setWindowModality(Qt::WindowModal);
    // The dialog is gone after it closes, so a pointer kept to it must be one that notices the
    // deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // The dialog takes its size from its contents, so it grows and shrinks as the failure row and
    // the suggestions come and go.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(QStringLiteral("Install Packages"), this);
    title->setFont(SystemFonts::system(13, QFont::DemiBold));
    column->addWidget(title);
    auto *explanation = new QLabel(QStringLiteral("From CRAN. Separate several packages with spaces or commas."), this);
    explanation->setFont(SystemFonts::system(12));
    explanation->setWordWrap(true);
    QPalette secondary = explanation->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
    explanation->setPalette(secondary);
    column->addWidget(explanation);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("installPackagesField"));
    m_field->setPlaceholderText(QStringLiteral("e.g. ggplot2 dplyr"));
    // The sheet's width less the 20 pixel margins on both sides: 420 - 40 = 380.
    m_field->setFixedWidth(sheetWidth - 40);
    column->addWidget(m_field);

    m_failure = new QWidget(this);
    auto *failure = new QHBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(8);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("installIndexProblem"));
    // The message comes from the store, and plain text keeps any angle brackets in it from being
    // read as markup.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setFont(SystemFonts::system(11));
    m_failureText->setPalette(secondary);
    failure->addWidget(m_failureText, 1);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failure);
    m_retry->setObjectName(QStringLiteral("installIndexRetry"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Return from Install. The Cancel and suggestion buttons turn it off for the same reason.
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store.loadAvailable(); });
    failure->addWidget(m_retry, 0, Qt::AlignTop);
    column->addWidget(m_failure);

    m_suggestions = new QWidget(this);
    m_suggestionsLayout = new QVBoxLayout(m_suggestions);
    m_suggestionsLayout->setContentsMargins(0, 0, 0, 0);
    m_suggestionsLayout->setSpacing(2);
    column->addWidget(m_suggestions);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_loading = new QWidget(this);
    auto *loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(6);
    loading->addWidget(new BusySpinner(12, m_loading));
    auto *loadingText = new QLabel(QStringLiteral("Loading CRAN index\u2026"), m_loading);
    loadingText->setFont(SystemFonts::system(11));
    loadingText->setPalette(secondary);
    loading->addWidget(loadingText);
    buttons->addWidget(m_loading);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_install = new QPushButton(QStringLiteral("Install"), this);
    m_install->setObjectName(QStringLiteral("installPackagesButton"));
    m_install->setDefault(true);
    connect(m_install, &QPushButton::clicked, this, &InstallPackagesSheet::install);
    buttons->addWidget(m_install);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &InstallPackagesSheet::refresh);
    // Return reaches the Install button as the dialog's default, which is
    // disabled without names.
    connect(&store, &PackageStore::availableChanged, this, &InstallPackagesSheet::refresh);
    connect(&store, &PackageStore::availableStateChanged, this, &InstallPackagesSheet::refresh);
    // Sets the first state of the rows and the button, as no signal has come yet. The load starts
    // after the connections above, so a change it reports at once is not missed.
    refresh();
    store.loadAvailable();
}

// Asks for the row's own hidden flag instead of isVisible(), which would be false as long as the
// dialog itself is not on screen. showsFailure() does the same.
bool InstallPackagesSheet::showsLoading() const { return !m_loading->isHidden(); }

bool InstallPackagesSheet::showsFailure() const { return !m_failure->isHidden(); }

// Recomputes everything from the field and the store and keeps no partial state, so any signal may
// call it at any time and in any order. Install depends on the typed names alone, which lets it
// work while the index loads or after the load failed.
void InstallPackagesSheet::refresh()
{
    const QString text = m_field->text();
    m_install->setEnabled(!InstallPackageNames::names(text).isEmpty());
    m_loading->setHidden(!m_store.isLoadingAvailable());
    m_failure->setHidden(!m_store.availableError());
    m_failureText->setText(m_store.availableError().value_or(QString()));
    const QStringList shown =
        InstallPackageNames::suggestions(m_store.available(), InstallPackageNames::lastName(text));
    // The buttons are rebuilt just when the names or their order differ, so store signals that
    // leave the suggestions alone do not disturb them.
    if (shown == m_shown)
        return;
    m_shown = shown;
    qDeleteAll(m_suggestionButtons);
    m_suggestionButtons.clear();
    for (const QString &name : shown) {
        auto *button = new QPushButton(name, m_suggestions);
        button->setObjectName(QStringLiteral("installSuggestion"));
        button->setFlat(true);
        button->setAutoDefault(false);
        // A click on a suggestion leaves the keyboard focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(SystemFonts::system(12));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 2px; border: none; }"));
        // The name is captured by value, since the list it comes from ends with this call.
        connect(button, &QPushButton::clicked, this, [this, name] { choose(name); });
        m_suggestionsLayout->addWidget(button);
        m_suggestionButtons.append(button);
    }
    m_suggestions->setVisible(!shown.isEmpty());
}

// Completes the field with the chosen name. Changing the text emits textChanged, so refresh() runs
// before the focus returns to the field for the next name.
void InstallPackagesSheet::choose(const QString &name)
{
    m_field->setText(InstallPackageNames::choosing(m_field->text(), name));
    m_field->setFocus();
}

void InstallPackagesSheet::install()
{
    // The disabled button does not protect this public method, so the names are parsed and checked
    // again here. With none the sheet stays open.
    const QStringList names = InstallPackageNames::names(m_field->text());
    if (names.isEmpty())
        return;
    m_store.install(names);
    accept();
}

} // namespace vesk
