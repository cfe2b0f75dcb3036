/*
 * Builds the starting text of a new R Markdown or Quarto document as a list of lines joined with
 * LF. Both functions put a YAML header first, then Markdown with R chunks.
 */
#include "Documents/DocumentTemplates.h"

#include <QStringList>

namespace vesk::DocumentTemplates {

// The setup chunk turns code display on for the chunks after it; the plot chunk turns it off for
// itself, so only its plot shows.
QString rMarkdown()
{
    // An empty QString becomes a blank line. join puts breaks only between items, so the closing
    // fence ends the text without one.
    return QStringList{QStringLiteral("---"),
                       QStringLiteral("title: \"Untitled\""),
                       QStringLiteral("output: html_document"),
                       QStringLiteral("---"),
                       QString(),
                       QStringLiteral("```{r setup, include=FALSE}"),
                       QStringLiteral("knitr::opts_chunk$set(echo = TRUE)"),
                       QStringLiteral("```"),
                       QString(),
                       QStringLiteral("## Overview"),
                       QString(),
                       QStringLiteral("```{r}"),
                       QStringLiteral("summary(cars)"),
                       QStringLiteral("```"),
                       QString(),
                       QStringLiteral("```{r, echo=FALSE}"),
                       QStringLiteral("plot(pressure)"),
                       QStringLiteral("```")}
        .join(QLatin1Char('\n'));
}

// Quarto names the output with "format" where R Markdown uses "output", and this text has no setup
// chunk.
QString quarto()
{
    return QStringList{QStringLiteral("---"),
                       QStringLiteral("title: \"Untitled\""),
                       QStringLiteral("format: html"),
                       QStringLiteral("---"),
                       QString(),
                       QStringLiteral("## Overview"),
                       QString(),
                       QStringLiteral("```{r}"),
                       QStringLiteral("summary(cars)"),
                       QStringLiteral("```")}
        .join(QLatin1Char('\n'));
}

} // namespace vesk::DocumentTemplates
