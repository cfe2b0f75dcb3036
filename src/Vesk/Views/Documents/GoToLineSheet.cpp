/*
 * Asks for a line, or a line and column, and moves a document's caret there. LineTarget::parse()
 * is the single judge of the text: it enables the button while typing and supplies the target in
 * go(). The dialog closes first, and the caret moves from a zero timer that no longer needs the
 * dialog.
 */
#include "Views/Documents/GoToLineSheet.h"

#include "Documents/LineTarget.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/EditorDocument.h"
#include "Support/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

GoToLineSheet::GoToLineSheet(std::shared_ptr<EditorDocument> document, QWidget *parent)
    : QDialog(parent), m_document(std::move(document))
{
    setWindowTitle(QStringLiteral("Go to Line"));
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Go to Line"), this);
    title->setFont(SystemFonts::system(13, QFont::DemiBold));
    column->addWidget(title);

    EditorSession *session = m_document->controller().session();
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(QStringLiteral("Line"));
    m_field->setFixedWidth(260);
    // The count is read once, when the dialog is built. A document without an editor session shows
    // a range of 1–1.
    m_field->setPlaceholderText(placeholder(session ? session->mirror().model().lineCount() : 1));
    column->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Dialog buttons are auto-default unless told otherwise, and Cancel would then take the
    // default role from "Go" while it has the focus.
    m_cancel->setAutoDefault(false);
    m_go = new QPushButton(QStringLiteral("Go"), this);
    // Return reaches "Go" as the default button only; the field itself does
    // not act on it, so one Return goes once.
    m_go->setDefault(true);
    // textChanged has not fired yet for the empty field, so the starting state is set by hand.
    m_go->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_go);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_go, &QPushButton::clicked, this, &GoToLineSheet::go);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_go->setEnabled(LineTarget::parse(text).has_value()); });
    m_field->setFocus();
}

QString GoToLineSheet::placeholder(qint64 lineCount)
{
    return QStringLiteral("Line or line:column (1\u2013") + QString::number(lineCount) + QLatin1Char(')');
}

void GoToLineSheet::go()
{
    const std::optional<LineTarget> target = LineTarget::parse(m_field->text());
    if (!target)
        return;
    accept();
    QPointer<CodeEditorController> controller(&m_document->controller());
    // The controller is the timer's context, so the call is dropped if it is destroyed first. The
    // lambda captures no part of the dialog.
    QTimer::singleShot(0, controller.data(), [controller, target = *target] {
        if (controller)
            controller->goTo(target.line, target.column);
    });
}

} // namespace vesk
