#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <iosfwd>
#include <optional>

namespace vesk {

// One completion candidate: `text` is inserted when it is accepted, `detail`
// is shown beside it.
struct CompletionItem {
    // The raw values are the names, as completion replies send them;
    // `namespace` is spelled `namespace_` here.
    enum class Kind : quint8 { function, variable, data, argument, column, file, namespace_, keyword, snippet, other };
    static constexpr std::array<Kind, 10> allKinds{Kind::function, Kind::variable,   Kind::data,    Kind::argument,
                                                   Kind::column,   Kind::file,       Kind::namespace_, Kind::keyword,
                                                   Kind::snippet,  Kind::other};

    QString text;
    Kind kind = Kind::other;
    std::optional<QString> detail;

    static QString rawValue(Kind kind);
    // Exact match; "Function" is not "function".
    static std::optional<Kind> kindFromRawValue(QStringView raw);
    // How completion replies read a kind: missing or unknown is `other`.
    static Kind kindOrOther(const std::optional<QString> &raw);

    friend bool operator==(const CompletionItem &, const CompletionItem &) = default;
};

size_t qHash(const CompletionItem &item, size_t seed = 0) noexcept;
void PrintTo(CompletionItem::Kind kind, std::ostream *os);
void PrintTo(const CompletionItem &item, std::ostream *os);

} // namespace vesk
