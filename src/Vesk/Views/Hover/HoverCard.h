#pragma once

#include "R/HoverInfo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;

namespace vesk {

class LineageGraph;
class Workspace;

// The one view of what R knows about a name: the kind's symbol, the name
// and its subtitle, then whichever of help title, signature, description,
// column facts, lineage, the code that made it and printed preview R sent, and the buttons of its kind.
// Every button first dismisses whatever shows the card, then acts on the
// workspace with the card's own copy of the info.
class HoverCard : public QWidget {
    Q_OBJECT

public:
    // The card's width, wider for a printed preview that needs it.
    static constexpr int cardWidth = 380;
    static constexpr int cardPadding = 14;
    // As wide as the preview's longest line, within the screen of the
    // window it shows over.
    static int widthFor(const HoverInfo &info, const QWidget *window);

    HoverCard(Workspace &workspace, HoverInfo info, std::optional<QString> qualifier, std::function<void()> dismiss,
              QWidget *parent = nullptr);

    const HoverInfo &info() const { return m_info; }
    // The kind's symbol.
    static QString symbolName(HoverInfo::Kind kind);
    // The buttons' titles for an info, left to right.
    static QStringList buttonTitles(const HoverInfo &info);
    QList<QPushButton *> buttons() const { return m_buttons; }
    // The element shown for each field, or nullptr.
    QWidget *helpTitleView() const { return m_helpTitle; }
    QWidget *signatureView() const { return m_signature; }
    QWidget *descriptionView() const { return m_description; }
    QWidget *factsView() const { return m_facts; }
    QWidget *previewView() const { return m_preview; }
    LineageGraph *lineageView() const { return m_lineage; }
    // The "Made by" code's scroll area.
    QScrollArea *codeView() const { return m_code; }
    static constexpr int codeMaxHeight = 112;

private:
    void act(const QString &title);

    QPointer<Workspace> m_workspace;
    HoverInfo m_info;
    std::optional<QString> m_qualifier;
    std::function<void()> m_dismiss;
    QList<QPushButton *> m_buttons;
    QWidget *m_helpTitle = nullptr;
    QWidget *m_signature = nullptr;
    QWidget *m_description = nullptr;
    QWidget *m_facts = nullptr;
    QWidget *m_preview = nullptr;
    LineageGraph *m_lineage = nullptr;
    QScrollArea *m_code = nullptr;
};

} // namespace vesk
