/*
 * Holds the tools in a hash for lookup by name and the names in a list for their order, both
 * changed under one lock so that they stay in step. Listings and handlers are returned as copies,
 * so a caller can run a handler without holding the lock, even after its tool was removed.
 */
#include "MCP/MCPToolRegistry.h"

namespace vesk {

void MCPToolRegistry::add(MCPTool tool)
{
    std::lock_guard lock(m_mutex);
    if (!m_tools.contains(tool.name))
        m_order.append(tool.name);
    // Copied first, since the tool is moved from in the next statement and its own name could not
    // be relied on as the key.
    const QString name = tool.name;
    m_tools.insert(name, std::move(tool));
}

void MCPToolRegistry::remove(const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (m_tools.remove(name))
        m_order.removeAll(name);
}

QList<JSONValue> MCPToolRegistry::listing() const
{
    std::lock_guard lock(m_mutex);
    QList<JSONValue> listing;
    for (const QString &name : m_order) {
        const auto it = m_tools.constFind(name);
        if (it == m_tools.constEnd())
            continue;
        const MCPTool &tool = it.value();
        JSONValue::Object entry{{QStringLiteral("name"), tool.name},
                                {QStringLiteral("description"), tool.description},
                                {QStringLiteral("inputSchema"), tool.inputSchema}};
        if (tool.title)
            entry.insert(QStringLiteral("title"), *tool.title);
        if (tool.annotations)
            entry.insert(QStringLiteral("annotations"), *tool.annotations);
        listing.append(JSONValue(std::move(entry)));
    }
    return listing;
}

MCPToolHandler MCPToolRegistry::handler(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_tools.constFind(name);
    return it != m_tools.constEnd() ? it.value().handler : MCPToolHandler();
}

} // namespace vesk
