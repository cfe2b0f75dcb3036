#pragma once

#include "Agents/AgentAttachment.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace vesk {

class AgentThread;
class AttachmentChip;
class ComposerField;
class FlowLayout;
class Workspace;

// The strip under a conversation where the next message is written: its
// chips, the attach menu, the message field, Send or Stop, and a footer
// with the model, the cost and the five-hour usage. The draft and the chips
// are the conversation's; the composer only shows and edits them.
class Composer : public QWidget {
    Q_OBJECT
public:
    Composer(Workspace &workspace, AgentThread &thread, QWidget *parent = nullptr);

    // The footer's texts in order, the empty ones left out.
    static QStringList footerTexts(const std::optional<QString> &model, double cost,
                                   const std::optional<double> &usage, bool showCosts);
    // "" at 0 or less, "< $0.01" below a cent, "$%.2f" from there.
    static QString costText(double total);
    // "42% of 5-hour limit"; "" for no value or one that is not a finite
    // fraction between 0 and 100.
    static QString usageText(const std::optional<double> &usage);

    ComposerField *field() const { return m_field; }
    QToolButton *attachButton() const { return m_attach; }
    QMenu *attachMenu() const { return m_menu; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *stopButton() const { return m_stop; }
    // The chips' rows; hidden without chips.
    QWidget *chipsRow() const { return m_chipsRow; }
    const QList<AttachmentChip *> &chips() const { return m_chips; }
    QStringList footer() const;

    // Fills the attach menu from the workspace as it is now.
    void buildAttachMenu();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void attach(AgentAttachment::Kind kind);
    void refreshDraft();
    void refreshChips();
    void refreshButtons();
    void refreshFooter();
    void refreshIcons();

    Workspace &m_workspace;
    QPointer<AgentThread> m_thread;
    QWidget *m_chipsRow;
    FlowLayout *m_chipsFlow;
    QList<AttachmentChip *> m_chips;
    QWidget *m_input;
    QToolButton *m_attach;
    QMenu *m_menu;
    ComposerField *m_field;
    QToolButton *m_send;
    QToolButton *m_stop;
    QWidget *m_footerRow;
    QList<QLabel *> m_footer;
};

} // namespace vesk
