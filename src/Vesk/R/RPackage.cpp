/*
 * Decodes the kernel's package list into RPackage records, and hashes and prints them. Decoding is
 * strict: the first member that is missing though required, or of the wrong kind, ends the package
 * with its error, and one failed package fails the list.
 */
#include "R/RPackage.h"

#include "R/RecordFields.h"

#include <ostream>

namespace vesk {

Result<RPackage> RPackage::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("A package is not a JSON object.")};
    RPackage package;
    auto name = RecordFields::requiredText(json, "package", "name");
    if (!name)
        return name.error();
    package.name = *name;
    auto version = RecordFields::requiredText(json, "package", "version");
    if (!version)
        return version.error();
    package.version = *version;
    // Pairs each optional member's key with the address of its field, so one loop body serves all
    // three. The pairs are copied, but the pointers in them still lead to `package`. An absent
    // member leaves an empty optional; one of the wrong kind returns an error.
    for (auto [key, field] : {std::pair{"library", &package.library}, std::pair{"title", &package.title},
                              std::pair{"priority", &package.priority}}) {
        auto text = RecordFields::optionalText(json, "package", key);
        if (!text)
            return text.error();
        *field = *text;
    }
    auto attached = RecordFields::requiredBool(json, "package", "attached");
    if (!attached)
        return attached.error();
    package.attached = *attached;
    auto loaded = RecordFields::requiredBool(json, "package", "loaded");
    if (!loaded)
        return loaded.error();
    package.loaded = *loaded;
    return package;
}

Result<QList<RPackage>> RPackage::listFromJson(const JSONValue &json)
{
    const JSONValue::Array *array = json.array();
    if (!array)
        return Error{QStringLiteral("The package list is not a JSON array.")};
    QList<RPackage> packages;
    packages.reserve(array->size());
    // Keeps the kernel's order, and neither sorts nor removes packages of the same name, which can
    // stand in several libraries.
    for (const JSONValue &element : *array) {
        auto package = fromJson(element);
        if (!package)
            return package.error();
        packages.append(std::move(*package));
    }
    return packages;
}

size_t qHash(const RPackage &package, size_t seed) noexcept
{
    // The prefix keeps absent apart from every text: no title gives "-", while the title "-" gives
    // "+-" and an empty title gives "+".
    const auto optional = [](const std::optional<QString> &text) {
        return text ? u'+' + *text : QStringLiteral("-");
    };
    return qHashMulti(seed, package.name, package.version, optional(package.library),
                      optional(package.title), optional(package.priority), package.attached,
                      package.loaded);
}

void PrintTo(const RPackage &package, std::ostream *os)
{
    *os << "RPackage(" << package.name.toStdString() << " " << package.version.toStdString()
        << (package.attached ? ", attached" : "") << (package.loaded ? ", loaded" : "") << ")";
}

} // namespace vesk
