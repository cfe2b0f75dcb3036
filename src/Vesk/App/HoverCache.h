#pragma once

#include "R/HoverInfo.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace vesk {

// What R said about the names hovered since the environment last changed.
// Keyed on the pair (qualifier, token), so that names holding any text
// (a backquoted `a|b`) never share a card.
class HoverCache {
public:
    const HoverInfo *find(const std::optional<QString> &qualifier, const QString &token) const
    {
        const auto it = m_infos.find({qualifier, token});
        return it == m_infos.end() ? nullptr : &it->second;
    }
    void insert(const std::optional<QString> &qualifier, const QString &token, HoverInfo info)
    {
        m_infos.insert_or_assign({qualifier, token}, std::move(info));
    }
    void clear() { m_infos.clear(); }
    bool isEmpty() const { return m_infos.empty(); }
    std::size_t size() const { return m_infos.size(); }

private:
    std::map<std::pair<std::optional<QString>, QString>, HoverInfo> m_infos;
};

} // namespace vesk
