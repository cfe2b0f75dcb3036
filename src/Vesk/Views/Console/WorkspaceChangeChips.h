#pragma once

#include "Console/WorkspaceChange.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace vesk {

class RowHoverCards;
class Workspace;
class WorkspaceChangeChip;

// The row of change chips under a console cell, wrapped over as many lines
// as the width needs: the first `limit` changes, then "+N more".
class WorkspaceChangeChips : public QWidget {
    Q_OBJECT
public:
    WorkspaceChangeChips(Workspace &workspace, const QList<WorkspaceChange> &changes, int limit,
                         QWidget *parent = nullptr);

    // "+2 more".
    static QString moreText(qsizetype hidden);

    QList<WorkspaceChangeChip *> chips() const { return m_chips; }
    // The "+N more" text, absent when every change has a chip.
    QLabel *more() const { return m_more; }

    // The hover cards of the added and changed objects' chips.
    RowHoverCards *hoverCards() const { return m_cards; }

    // What a chip of a created or changed object does when clicked.
    static void open(Workspace &workspace, const WorkspaceChange &change);

private:
    QList<WorkspaceChangeChip *> m_chips;
    QLabel *m_more = nullptr;
    RowHoverCards *m_cards = nullptr;
};

} // namespace vesk
