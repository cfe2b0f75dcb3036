#include "Views/Documents/DiskChangeBar.h"

#include "Panes/DocumentStore.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Documents/NoticeBar.h"
#include "Views/SymbolView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace vesk {

namespace {

QPushButton *smallButton(const QString &title, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(SystemFonts::system(11));
    button->setToolTip(help);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

DiskChangeBar::DiskChangeBar(DocumentStore &documents, std::shared_ptr<EditorDocument> document, QWidget *parent)
    : QWidget(parent), m_documents(documents), m_document(std::move(document))
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    auto *icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, &SystemColors::orange, this);
    icon->setAccessibleName(QString());
    row->addWidget(icon);

    m_message = new ElidedLabel(this);
    m_message->setTextFont(SystemFonts::system(12));
    m_message->setMaximumLines(3);
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_message, 1);
    showMessage();

    m_keepMine = smallButton(QStringLiteral("Keep Mine"), QStringLiteral("Keep your version; saving replaces the file on disk"), this);
    m_reload = smallButton(QStringLiteral("Reload"), QStringLiteral("Discard your changes and show the file on disk"), this);
    row->addWidget(m_keepMine);
    row->addWidget(m_reload);
    connect(m_keepMine, &QPushButton::clicked, this, [this] { m_documents.keepMine(*m_document); });
    connect(m_reload, &QPushButton::clicked, this, [this] { m_documents.reload(*m_document); });
    connect(m_document.get(), &EditorDocument::urlChanged, this, &DiskChangeBar::showMessage);
}

void DiskChangeBar::showMessage()
{
    const QString name = DocumentStore::quoted(m_document->title());
    const std::optional<QString> window = m_documents.otherWindowSave(*m_document);
    m_message->setText(window ? name + QStringLiteral(" was saved in ") + *window + QLatin1Char('.')
                              : name + QStringLiteral(" changed on disk."));
    m_message->setToolTip(m_message->text());
}

QString DiskChangeBar::message() const
{
    return m_message->text();
}

void DiskChangeBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NoticeBar::fitToMessage(this, m_message);
}

void DiskChangeBar::paintEvent(QPaintEvent *)
{
    NoticeBar::paintTint(this, SystemColors::orange(palette()));
}

} // namespace vesk
