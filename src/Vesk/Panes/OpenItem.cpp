/*
 * Reads what a tab holds out of its variant, where alternative 0 is a script and 1 a data view.
 */
#include "Panes/OpenItem.h"

namespace vesk {

QUuid OpenItem::id() const
{
    return std::visit([](const auto &document) { return document ? document->id() : QUuid(); }, m_document);
}

const std::shared_ptr<EditorDocument> &OpenItem::script() const
{
    // Static, so that the returned reference outlives the call when the tab holds the other kind.
    static const std::shared_ptr<EditorDocument> none;
    const auto *script = std::get_if<0>(&m_document);
    return script ? *script : none;
}

const std::shared_ptr<DataDocument> &OpenItem::data() const
{
    static const std::shared_ptr<DataDocument> none;
    const auto *data = std::get_if<1>(&m_document);
    return data ? *data : none;
}

} // namespace vesk
