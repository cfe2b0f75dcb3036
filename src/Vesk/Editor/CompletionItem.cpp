/*
 * Maps completion kinds to their reply names and back, and lets items be hashed and printed, with
 * rawValue as the one table of names that the other functions go through.
 */
#include "Editor/CompletionItem.h"

#include <ostream>

namespace vesk {

QString CompletionItem::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::function: return QStringLiteral("function");
    case Kind::variable: return QStringLiteral("variable");
    case Kind::data: return QStringLiteral("data");
    case Kind::argument: return QStringLiteral("argument");
    case Kind::column: return QStringLiteral("column");
    case Kind::file: return QStringLiteral("file");
    case Kind::namespace_: return QStringLiteral("namespace");
    case Kind::keyword: return QStringLiteral("keyword");
    case Kind::snippet: return QStringLiteral("snippet");
    case Kind::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn about
    // a kind left out above.
    return {};
}

std::optional<CompletionItem::Kind> CompletionItem::kindFromRawValue(QStringView raw)
{
    // Searches allKinds, so a new kind must be added there too or its name is not recognised.
    for (Kind kind : allKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

CompletionItem::Kind CompletionItem::kindOrOther(const std::optional<QString> &raw)
{
    return raw ? kindFromRawValue(*raw).value_or(Kind::other) : Kind::other;
}

size_t qHash(const CompletionItem &item, size_t seed) noexcept
{
    // has_value is mixed in because a missing detail and an empty one compare unequal.
    return qHashMulti(seed, item.text, int(item.kind), item.detail.has_value(), item.detail.value_or(QString()));
}

void PrintTo(CompletionItem::Kind kind, std::ostream *os)
{
    *os << CompletionItem::rawValue(kind).toStdString();
}

void PrintTo(const CompletionItem &item, std::ostream *os)
{
    *os << "CompletionItem{\"" << item.text.toStdString() << "\", " << CompletionItem::rawValue(item.kind).toStdString();
    if (item.detail)
        *os << ", \"" << item.detail->toStdString() << "\"";
    *os << "}";
}

} // namespace vesk
