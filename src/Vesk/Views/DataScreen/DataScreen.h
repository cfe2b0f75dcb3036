#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace vesk {

class DataDocument;
class DataGridController;
class Workspace;
struct WorkspaceHooks;

// The content of a data tab: the document's grid. The screen is a column
// (bars go above the grid) over a row (panels go beside it). It keeps the
// document alive while it shows it.
class DataScreen : public QWidget {
    Q_OBJECT
public:
    DataScreen(Workspace &workspace, std::shared_ptr<DataDocument> document, QWidget *parent = nullptr);

    DataGridController &grid() const;
    const std::shared_ptr<DataDocument> &document() const { return m_document; }

    // Fills the hook that makes a data tab's content.
    static void install(WorkspaceHooks &hooks);

private:
    Workspace &m_workspace;
    std::shared_ptr<DataDocument> m_document;
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_body = nullptr;
    QPointer<DataGridController> m_grid;
};

} // namespace vesk
