#pragma once

#include "Views/Shortcuts/ShortcutGroup.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace vesk {

// The searchable reference card of the keyboard shortcuts: one section per
// group, each row the action and its key caps, and a no-results note over
// the empty form when the search matches nothing. The rows are a fixed
// table; only their key caps come from the key bindings, so they always
// name the keys that work.
class ShortcutsView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsView(QWidget *parent = nullptr);

    // The eight groups in display order, built once.
    static const QList<ShortcutGroup> &groups();
    // The groups and rows that match `query`, trimmed of spaces and tabs: a
    // group whose title holds it whole, else its rows whose action or any
    // key cap holds it (case-insensitive); groups left empty go.
    static QList<ShortcutGroup> filtered(const QList<ShortcutGroup> &groups, const QString &query);

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // What the form shows now.
    const QList<ShortcutGroup> &shown() const { return m_shown; }
    // The note over an empty form; empty while something matches.
    QString noResultsText() const;

signals:
    void queryChanged(const QString &query);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyFilter();
    void colourSecondaryLabels();

    struct Row {
        QString group;
        QString action;
        QWidget *widget;
    };
    struct Section {
        QString title;
        QWidget *widget;
    };

    QString m_query;
    QList<ShortcutGroup> m_shown;
    QList<Section> m_sections;
    QList<Row> m_rows;
    QScrollArea *m_scroll;
    QWidget *m_noResults;
    QLabel *m_noResultsTitle;
    // Section titles and the no-results hint.
    QList<QLabel *> m_secondaryLabels;
};

} // namespace vesk
