#pragma once

#include "Agents/AgentAttachment.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vesk {

class SymbolView;

// The capsule that names one attachment of a message, with a remove
// button only when it is given a remove action (the composer's chips).
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    AttachmentChip(const AgentAttachment &attachment, std::function<void()> onRemove = {}, QWidget *parent = nullptr);

    const AgentAttachment &attachment() const { return m_attachment; }
    QString shownLabel() const;
    QString shownSymbol() const;
    // Nothing without a remove action.
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshColors();

    AgentAttachment m_attachment;
    std::function<void()> m_onRemove;
    SymbolView *m_symbol;
    QLabel *m_label;
    QToolButton *m_remove = nullptr;
};

} // namespace vesk
