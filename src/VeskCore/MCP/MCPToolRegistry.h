#pragma once

#include "JSONValue.h"
#include "MCP/MCPTool.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace vesk {

// The tools an MCP server offers, in the order they were registered, behind
// a lock of their own. Any thread.
class MCPToolRegistry {
public:
    // Adds a tool, or replaces the one of the same name in its place.
    void add(MCPTool tool);
    void remove(const QString &name);
    // The "tools/list" entries, in registration order: name, description,
    // the schema unchanged, and the title and annotations when present.
    QList<JSONValue> listing() const;
    // The handler of the tool `name`; empty when there is none.
    MCPToolHandler handler(const QString &name) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, MCPTool> m_tools;
    QStringList m_order;
};

} // namespace vesk
