/*
 * Decodes a hover reply into a HoverInfo and builds R source text from it. fromJSON insists on a
 * kind and a title and takes the other fields as they come. It leaves parentObject and columnName
 * unset, so a caller must fill both before a column can give any code. summaryCode and plotCode
 * wrap the text of expression(), and give nothing whenever it does.
 */
#include "R/HoverInfo.h"

#include "R/RLiteral.h"

namespace vesk {

namespace {

std::optional<QString> text(const JSONValue &json, const char *key)
{
    return json[key].string();
}

QStringList strings(const JSONValue &json, const char *key)
{
    QStringList out;
    // A value that is not an array gives an empty list, and elements that are not strings are
    // dropped: ["a", 1, "b"] becomes a, b.
    if (const JSONValue::Array *elements = json[key].array()) {
        for (const JSONValue &element : *elements) {
            if (std::optional<QString> value = element.string())
                out.append(*value);
        }
    }
    return out;
}

} // namespace

std::optional<HoverInfo::Kind> HoverInfo::kindNamed(const QString &text)
{
    // Matching goes through name(), so the two directions cannot disagree. A kind added to the
    // enum must join this list too, or its text is not recognised.
    for (Kind kind : {Kind::object, Kind::column, Kind::function, Kind::package, Kind::topic}) {
        if (text == name(kind))
            return kind;
    }
    return std::nullopt;
}

QString HoverInfo::name(Kind kind)
{
    switch (kind) {
    case Kind::object: return QStringLiteral("object");
    case Kind::column: return QStringLiteral("column");
    case Kind::function: return QStringLiteral("function");
    case Kind::package: return QStringLiteral("package");
    case Kind::topic: return QStringLiteral("topic");
    }
    return {};
}

std::optional<HoverInfo> HoverInfo::fromJSON(const JSONValue &json)
{
    const std::optional<QString> kindText = text(json, "kind");
    const std::optional<Kind> kind = kindText ? kindNamed(*kindText) : std::nullopt;
    const std::optional<QString> title = text(json, "title");
    // Only presence is tested: an empty title is accepted, while an unknown kind text rejects the
    // whole reply.
    if (!json.object() || !kind || !title)
        return std::nullopt;
    HoverInfo info;
    info.kind = *kind;
    info.title = *title;
    info.subtitle = text(json, "subtitle");
    info.signature = text(json, "signature");
    info.helpTitle = text(json, "helpTitle");
    info.description = text(json, "description");
    info.preview = text(json, "preview");
    info.package = text(json, "package");
    // Looked up with find, so that a profile that is JSON null is stored and stays distinct from a
    // reply without one.
    if (const JSONValue *profile = json.find(u"profile"))
        info.profile = *profile;
    info.summary = text(json, "summary");
    info.from = strings(json, "from");
    info.usedBy = strings(json, "usedBy");
    info.code = text(json, "code");
    // Only an explicit false turns this off; a missing or non-boolean value counts as true.
    info.table = json["table"].boolean().value_or(true);
    info.classTopic = text(json, "classTopic");
    info.classPackage = text(json, "classPackage");
    return info;
}

QString HoverInfo::id() const
{
    return name(kind) + QLatin1Char(':') + title;
}

std::optional<QString> HoverInfo::expression() const
{
    if (kind == Kind::object)
        return RLiteral::name(title);
    // Both parts of the request are needed: without the qualifier, a column's title alone does not
    // say which object to index.
    if (kind != Kind::column || !parentObject || !columnName)
        return std::nullopt;
    // The qualifier is source text as the editor has it (a chain such as
    // lst$df, or a backquoted name): only a plain name may be quoted again.
    if (RLiteral::isSyntacticName(*parentObject))
        return RLiteral::element(*columnName, *parentObject);
    // With qualifier lst$df and column a this gives lst$df[["a"]]; quoting the qualifier as one
    // name would look for an object called "lst$df".
    return *parentObject + QStringLiteral("[[") + RLiteral::string(*columnName) + QStringLiteral("]]");
}

std::optional<QString> HoverInfo::summaryCode() const
{
    const std::optional<QString> expr = expression();
    if (!expr)
        return std::nullopt;
    return QStringLiteral("summary(") + *expr + QLatin1Char(')');
}

std::optional<QString> HoverInfo::plotCode() const
{
    const std::optional<QString> expr = expression();
    if (!expr)
        return std::nullopt;
    // An absent subtitle equals neither text, so it takes the bar plot. A numeric column x of df
    // gives hist(df[["x"]]), a column of another type barplot(table(df[["x"]])).
    if (subtitle == QLatin1String("numeric") || subtitle == QLatin1String("integer"))
        return QStringLiteral("hist(") + *expr + QLatin1Char(')');
    return QStringLiteral("barplot(table(") + *expr + QStringLiteral("))");
}

std::optional<QString> HoverInfo::helpPackage() const
{
    if (package)
        return package;
    if (!subtitle)
        return std::nullopt;
    QString trimmed = *subtitle;
    // Either brace is stripped from either end, as often as it occurs: "{stats}" becomes "stats".
    // Braces inside the text stay.
    while (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('}')))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char('{')) || trimmed.endsWith(QLatin1Char('}')))
        trimmed.chop(1);
    // "{}" names no package.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace vesk
