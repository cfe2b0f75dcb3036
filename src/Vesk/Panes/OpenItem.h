#pragma once

#include "Panes/DataDocument.h"
#include "Panes/EditorDocument.h"

#include <QUuid>

#include <memory>
#include <variant>

namespace vesk {

// What one tab holds: a script or a data view, shared with whatever else in
// the window still refers to it. Items are equal when their documents' ids
// are; the kind takes no part.
class OpenItem {
public:
    OpenItem(std::shared_ptr<EditorDocument> script) : m_document(std::move(script)) {}
    OpenItem(std::shared_ptr<DataDocument> data) : m_document(std::move(data)) {}

    QUuid id() const;
    // Null for the other kind.
    const std::shared_ptr<EditorDocument> &script() const;
    const std::shared_ptr<DataDocument> &data() const;
    bool isScript() const { return m_document.index() == 0; }

    friend bool operator==(const OpenItem &a, const OpenItem &b) { return a.id() == b.id(); }

private:
    std::variant<std::shared_ptr<EditorDocument>, std::shared_ptr<DataDocument>> m_document;
};

} // namespace vesk
