#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

class QWidget;

namespace vesk {

class DocumentStore;

// Keeps a window's edited mark in step with its scripts: on while any
// script needs saving (unsaved text, or a file deleted on disk).
class EditedStateTracker : public QObject {
    Q_OBJECT
public:
    EditedStateTracker(DocumentStore &documents, QWidget &window);

    // Whether some script needs saving now.
    bool unsaved() const;

private:
    void watchScripts();
    void update();

    DocumentStore &m_documents;
    QWidget &m_window;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace vesk
