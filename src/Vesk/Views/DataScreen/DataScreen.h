#pragma once

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class ColumnInspectorView;
class DataDocument;
class DataGridController;
class DataGridModel;
class PaneEmptyState;
class Workspace;
struct WorkspaceHooks;

// The content of a data tab: a toolbar with the title, the size of the data,
// a row filter and Reload, over either the grid with the selected column's
// inspector beside it or, while the model holds an error, the problem
// state. Everything it shows comes from the document and its model; it
// keeps the document alive while it shows it.
class DataScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int filterWidth = 220;
    static constexpr int inspectorWidth = 260;
    static constexpr int inspectorPadding = 14;

    DataScreen(Workspace &workspace, std::shared_ptr<DataDocument> document, QWidget *parent = nullptr);

    DataGridController &grid() const;
    const std::shared_ptr<DataDocument> &document() const { return m_document; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *summaryLabel() const { return m_summary; }
    QLineEdit *filterField() const { return m_filter; }
    QToolButton *reloadButton() const { return m_reload; }
    // Where the agents' Describe button goes, between the filter and Reload.
    QHBoxLayout *describeSlot() const { return m_describeSlot; }
    // Asks the Analyst to profile this data.
    QToolButton *describeButton() const { return m_describe; }
    // The inspector while it shows, else null.
    ColumnInspectorView *inspector() const;
    // The problem state while the model holds an error, else null.
    PaneEmptyState *problemState() const;
    bool showsGrid() const;

    // "120 of 12,345 rows · 3 columns": rows grouped as the locale groups
    // them, the columns in plain digits, the words always plural.
    static QString summaryText(qint64 totalRows, qint64 filteredRows, qsizetype columns,
                               const QLocale &locale = QLocale::system());

    // Fills the hook that makes a data tab's content.
    static void install(WorkspaceHooks &hooks);

protected:
    void changeEvent(QEvent *event) override;

private:
    DataGridModel &model() const;
    void updateTitle();
    void updateSummary();
    void updateFilter();
    void updateContent();
    void updateInspector();
    void paintInk();

    Workspace &m_workspace;
    std::shared_ptr<DataDocument> m_document;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLineEdit *m_filter = nullptr;
    QHBoxLayout *m_describeSlot = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_describe = nullptr;
    QWidget *m_body = nullptr;
    QHBoxLayout *m_bodyRow = nullptr;
    QPointer<DataGridController> m_grid;
    QWidget *m_inspectorDivider = nullptr;
    QScrollArea *m_inspectorArea = nullptr;
    QPointer<ColumnInspectorView> m_inspector;
    QPointer<PaneEmptyState> m_problem;
};

} // namespace vesk
