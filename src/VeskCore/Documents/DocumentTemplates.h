#pragma once

#include <QString>

namespace vesk {

// The text of new R Markdown and Quarto documents, LF breaks, none at the
// end, with the suggested file names they are created with.
namespace DocumentTemplates {

QString rMarkdown();
QString quarto();

inline constexpr QLatin1StringView rMarkdownName{"report.Rmd"};
inline constexpr QLatin1StringView quartoName{"report.qmd"};

} // namespace DocumentTemplates
} // namespace vesk
