/*
 * Gives each token kind a fixed label, which PrintTo in the headers writes to a stream. The labels
 * match the enumerator names except for operator_, which loses its underscore. The switch has no
 * default, so a compiler that checks enum switches can point out a newly added kind.
 */
#include "RSyntax/RTokenKind.h"

namespace vesk {

const char *rTokenKindName(RTokenKind kind) noexcept
{
    switch (kind) {
    case RTokenKind::comment: return "comment";
    case RTokenKind::roxygen: return "roxygen";
    case RTokenKind::roxygenTag: return "roxygenTag";
    case RTokenKind::sectionMarker: return "sectionMarker";
    case RTokenKind::string: return "string";
    case RTokenKind::number: return "number";
    case RTokenKind::keyword: return "keyword";
    case RTokenKind::constant: return "constant";
    case RTokenKind::operator_: return "operator";
    case RTokenKind::functionCall: return "functionCall";
    case RTokenKind::argumentName: return "argumentName";
    case RTokenKind::identifier: return "identifier";
    case RTokenKind::bracket: return "bracket";
    case RTokenKind::punctuation: return "punctuation";
    case RTokenKind::markdownHeading: return "markdownHeading";
    case RTokenKind::yamlFrontMatter: return "yamlFrontMatter";
    case RTokenKind::chunkHeader: return "chunkHeader";
    }
    // Reached by a value outside the enumerators, such as 17 cast to the enum.
    return "?";
}

} // namespace vesk
