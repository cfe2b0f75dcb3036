#pragma once

#include "JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// What R knows about a name under the pointer, decoded from its hover
// reply. The R side decides every field; this only keeps what arrives.
// A plain value: a card holds its own copy.
struct HoverInfo {
    enum class Kind { object, column, function, package, topic };

    // Exactly one of the five texts, case-sensitive.
    static std::optional<Kind> kindNamed(const QString &text);
    static QString name(Kind kind);

    Kind kind = Kind::object;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> signature;
    std::optional<QString> helpTitle;
    std::optional<QString> description;
    std::optional<QString> preview;
    std::optional<QString> package;
    // The column's profile exactly as R sent it, a JSON null included.
    std::optional<JSONValue> profile;
    std::optional<QString> summary;
    QStringList from;
    QStringList usedBy;
    std::optional<QString> code;
    // For an object: whether the data viewer shows it as a table (so when
    // the reply does not say), and else the help page of its class when R
    // has one.
    bool table = true;
    std::optional<QString> classTopic;
    std::optional<QString> classPackage;
    // For a column: the qualifier and the token of the request; never read
    // from the reply.
    std::optional<QString> parentObject;
    std::optional<QString> columnName;

    // Nothing when the reply has no kind or title of the right form.
    static std::optional<HoverInfo> fromJSON(const JSONValue &json);

    // kind:title; two infos with both equal are the same item.
    QString id() const;
    // R code that summarises or plots the object or the column; nothing
    // for a column whose data frame is not known and for other kinds.
    std::optional<QString> summaryCode() const;
    std::optional<QString> plotCode() const;
    // The object's R expression: its name, or the column's element of its
    // data frame.
    std::optional<QString> expression() const;
    // The package a help page is looked up in: `package`, else the
    // subtitle without its surrounding braces.
    std::optional<QString> helpPackage() const;

    friend bool operator==(const HoverInfo &, const HoverInfo &) = default;
};

} // namespace vesk
