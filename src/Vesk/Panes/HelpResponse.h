#pragma once

#include "JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// What the help scheme sends back for one request, built from R's help
// server reply: pure, so every rule is checked without a web view.
namespace HelpResponse {

// The window's look carried into every HTML page: the web engine does not
// follow the application's palette, so the page is told.
struct Look {
    // "#RRGGBB"
    QString accent = QStringLiteral("#0A84FF");
    bool dark = false;
    // The text of help.css.
    QString css;
};

struct Response {
    // With its charset where it is text.
    QByteArray contentType;
    QByteArray body;
    // Whether the page carries the content security policy.
    bool policy = false;
};

// The one inline script of R's pages that the policy admits:
// `processMathHTML();`, KaTeX's onload handler.
inline constexpr char inlineHandlerHash[] = "sha256-OPSmR1QLQU1C4u7zoV/w+XxV/CsDlgKLPOOQ5apFQj4=";

inline constexpr char notAvailablePage[] = "<!doctype html><meta charset=utf-8><p>This page is not available.</p>";

// The path R is asked for: an empty one is R's help index.
QString requestPath(const QUrl &url);
// Whether a piece of the path is "..".
bool climbs(const QString &path);
// Example and demo pages run R code.
bool runsCode(const QString &path);
QString mimeType(const QString &path);
// The policy's value: scripts of the scheme and the one admitted handler.
QString policy();
// The style, the accent and the colour scheme, put before the page's
// "</head>" (any case), else in front of the page.
QString injection(const Look &look);
QString inject(const QString &html, const Look &look);
// The policy as a meta element, first in the head so that it comes before
// any script of the page; at the very top without a head.
QString withPolicy(const QString &html);
// R's reply (none when R failed) and the bytes of its file (none when it
// named none or it could not be read), for the request's URL.
Response build(const QUrl &url, const std::optional<JSONValue> &reply, const std::optional<QByteArray> &fileBytes,
               const Look &look);
// R's refusal to serve a page, as a reply of its own.
JSONValue refusal();

} // namespace HelpResponse

} // namespace vesk
