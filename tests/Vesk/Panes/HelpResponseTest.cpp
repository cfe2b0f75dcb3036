// The help scheme's pure parts: R's reply made into a response, the
// navigation policy and the page messages.
#include "Panes/HelpNavigation.h"
#include "Panes/HelpResponse.h"
#include "Views/Help/HelpBridge.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The look most cases share: the accent colour comes back as "--accent: #112233", false keeps it
// light, and body{} is the sheet later searched for as "<style>body{}</style>".
const HelpResponse::Look look{QStringLiteral("#112233"), false, QStringLiteral("body{}")};
// Serves as the request address wherever the reply alone decides the result. It matters only when
// a Location has to be resolved against it.
const QUrl lmPage(QStringLiteral("rhelp://r/library/stats/html/lm.html"));

// Decoding replaces invalid UTF-8, so the cases with binary or Latin-1 content compare
// response.body directly instead of going through here.
QString text(const HelpResponse::Response &response)
{
    return QString::fromUtf8(response.body);
}

// Only the start of the tag, so a search finds the policy whatever its content. The full content
// is checked separately against HelpResponse::policy().
const QString policyMeta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\"");

} // namespace

TEST(HelpResponse, PathsAndTypes)
{
    // An address with no path at all becomes the index page, while a bare "/" is passed on as it
    // is.
    EXPECT_EQ(HelpResponse::requestPath(QUrl(QStringLiteral("rhelp://r"))), QStringLiteral("/doc/html/index.html"));
    EXPECT_EQ(HelpResponse::requestPath(QUrl(QStringLiteral("rhelp://r/"))), QStringLiteral("/"));
    // The path is percent-decoded, so %5B%5B arrives as the topic name [[.
    EXPECT_EQ(HelpResponse::requestPath(QUrl(QStringLiteral("rhelp://r/library/base/help/%5B%5B"))),
              QStringLiteral("/library/base/help/[["));

    // Only a segment that is exactly ".." counts as climbing. Longer names that merely begin with
    // dots, such as "..." or "..a", are ordinary names.
    EXPECT_TRUE(HelpResponse::climbs(QStringLiteral("/library/../etc")));
    EXPECT_FALSE(HelpResponse::climbs(QStringLiteral("/library/.../etc")));
    EXPECT_FALSE(HelpResponse::climbs(QStringLiteral("/library/..a/etc")));

    // The match is case-sensitive and tied to the position: Example or Demo must follow /library/
    // and a package name. A lower-case "example" or the same word under /doc does not count. The
    // navigation rules below treat such an Example address differently from a plain page.
    EXPECT_TRUE(HelpResponse::runsCode(QStringLiteral("/library/stats/Example/lm")));
    EXPECT_TRUE(HelpResponse::runsCode(QStringLiteral("/library/stats/Demo/nlm")));
    EXPECT_FALSE(HelpResponse::runsCode(QStringLiteral("/library/stats/example/lm")));
    EXPECT_FALSE(HelpResponse::runsCode(QStringLiteral("/library/stats/html/lm.html")));
    EXPECT_FALSE(HelpResponse::runsCode(QStringLiteral("/doc/stats/Example")));

    // Extensions match in either case, so a.JPG and a.HTM are recognised. A name without an
    // extension falls back to text/plain.
    const std::pair<const char *, const char *> types[] = {
        {"a.css", "text/css"},       {"a.js", "text/javascript"},  {"a.png", "image/png"},
        {"a.JPG", "image/jpeg"},     {"a.jpeg", "image/jpeg"},     {"a.svg", "image/svg+xml"},
        {"a.pdf", "application/pdf"}, {"a.HTM", "text/html"},      {"a.txt", "text/plain"},
        {"noextension", "text/plain"},
    };
    for (const auto &[path, type] : types)
        EXPECT_EQ(HelpResponse::mimeType(QString::fromLatin1(path)), QString::fromLatin1(type)) << path;
}

TEST(HelpResponse, RepliesBecomePages)
{
    // With no reply at all, build makes its own page. It names system-ui itself and carries no
    // policy tag.
    const QString failure = text(HelpResponse::build(lmPage, std::nullopt, std::nullopt, look));
    EXPECT_TRUE(failure.contains(QStringLiteral("Help is available once R is idle.")));
    EXPECT_TRUE(failure.contains(QStringLiteral("system-ui")));
    EXPECT_FALSE(failure.contains(policyMeta));

    // A redirect is resolved against the request and stays in the scheme.
    const JSONValue relative = JSONValue::object({{QStringLiteral("status"), 302},
                                                  {QStringLiteral("header"), QStringLiteral("Location: ../../stats/html/lm.html")},
                                                  {QStringLiteral("payload"), QStringLiteral("Redirect")}});
    // The last segment of the request is dropped first, leaving /library/base/help/. The two ".."
    // then climb to /library/, and stats/html/lm.html is added to that.
    const HelpResponse::Response moved =
        HelpResponse::build(QUrl(QStringLiteral("rhelp://r/library/base/help/lm")), relative, std::nullopt, look);
    EXPECT_TRUE(text(moved).contains(QStringLiteral("location.replace(\"rhelp://r/library/stats/html/lm.html\")")));
    // The move is made by a script inside the page, and this response goes out without the policy.
    EXPECT_FALSE(moved.policy);
    const JSONValue absolute = JSONValue::object({{QStringLiteral("status"), 302},
                                                  {QStringLiteral("header"), QStringLiteral("X: y\nLocation:  /library/base/html/print.html \n")}});
    EXPECT_TRUE(text(HelpResponse::build(lmPage, absolute, std::nullopt, look))
                    .contains(QStringLiteral("location.replace(\"rhelp://r/library/base/html/print.html\")")));
    // Quotes cannot leave the script's string.
    const JSONValue quoted = JSONValue::object(
        {{QStringLiteral("status"), 302}, {QStringLiteral("header"), QStringLiteral("Location: /a\"b<c>\\d")}});
    // A raw quote would end the string passed to location.replace, and raw markup could end the
    // script element. The checks only demand that neither appears unchanged, not which escape is
    // used.
    const QString escaped = text(HelpResponse::build(lmPage, quoted, std::nullopt, look));
    EXPECT_FALSE(escaped.contains(QStringLiteral("a\"b"))) << escaped.toStdString();
    EXPECT_FALSE(escaped.contains(QStringLiteral("<c>")));
    // Out of the scheme: a link the user may click, not a page that leaves.
    const JSONValue web = JSONValue::object({{QStringLiteral("status"), 302},
                                             {QStringLiteral("header"), QStringLiteral("Location: https://cran.r-project.org/manuals.html")}});
    const QString link = text(HelpResponse::build(QUrl(QStringLiteral("rhelp://r/doc/manual/R-intro.html")), web, std::nullopt, look));
    EXPECT_TRUE(link.contains(QStringLiteral("<a href=\"https://cran.r-project.org/manuals.html\">"))) << link.toStdString();
    EXPECT_FALSE(link.contains(QStringLiteral("location.replace")));
    // No Location: the payload rule.
    const JSONValue noLocation = JSONValue::object(
        {{QStringLiteral("status"), 302}, {QStringLiteral("header"), QStringLiteral("X: y")}, {QStringLiteral("payload"), QStringLiteral("<p>moved</p>")}});
    // Status 302 alone does not make a redirect. Without a target the payload is shown like any
    // other page, so the policy is on again.
    const HelpResponse::Response plain = HelpResponse::build(lmPage, noLocation, std::nullopt, look);
    EXPECT_TRUE(text(plain).contains(QStringLiteral("<p>moved</p>")));
    EXPECT_TRUE(plain.policy);

    // A 404 page is shown as the page it is, with the policy.
    const JSONValue missing = JSONValue::object({{QStringLiteral("status"), 404},
                                                 {QStringLiteral("payload"), QStringLiteral("<html><head><title>x</title></head><body>no</body></html>")}});
    const HelpResponse::Response notFound = HelpResponse::build(lmPage, missing, std::nullopt, look);
    EXPECT_TRUE(notFound.policy);
    EXPECT_EQ(notFound.contentType, QByteArray("text/html; charset=utf-8"));
    const QString page = text(notFound);
    // A policy given in a meta tag governs only what comes after it, so it has to be the first
    // thing inside the head, ahead of the page's own title.
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head>") + policyMeta)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("--accent: #112233")));
    // The style goes in at the end of the head, where it follows the page's own rules and wins
    // over those of equal weight.
    EXPECT_LT(page.indexOf(QStringLiteral("<style>body{}</style>")), page.indexOf(QStringLiteral("</head>")));
    EXPECT_TRUE(page.contains(HelpResponse::policy()));

    // A file carries no policy; its type comes from R or from its name.
    const JSONValue css = JSONValue::object({{QStringLiteral("file"), QStringLiteral("/x/R.css")}});
    // The third argument holds the file's bytes, and the path in the reply only supplies the name
    // for the type. A style sheet passes through unchanged and gets a UTF-8 charset.
    const HelpResponse::Response sheet = HelpResponse::build(lmPage, css, QByteArray("a{}"), look);
    EXPECT_EQ(sheet.body, QByteArray("a{}"));
    EXPECT_EQ(sheet.contentType, QByteArray("text/css; charset=utf-8"));
    EXPECT_FALSE(sheet.policy);
    const JSONValue image = JSONValue::object({{QStringLiteral("file"), QStringLiteral("/x/logo.JPG")}});
    // An image type gets no charset, and the capital extension still counts.
    EXPECT_EQ(HelpResponse::build(lmPage, image, QByteArray("\xff\xd8"), look).contentType, QByteArray("image/jpeg"));
    const JSONValue typed = JSONValue::object(
        {{QStringLiteral("file"), QStringLiteral("/x/a")}, {QStringLiteral("contentType"), QStringLiteral("text/plain; charset=latin1")}});
    // A contentType given by R is used word for word, including its own charset, so no UTF-8
    // charset is added to it.
    EXPECT_EQ(HelpResponse::build(lmPage, typed, QByteArray("x"), look).contentType, QByteArray("text/plain; charset=latin1"));
    const JSONValue html = JSONValue::object({{QStringLiteral("file"), QStringLiteral("/x/packages.html")}});
    // An HTML file is still given the look, though not the policy. The end of the head is found
    // whatever its case, and the page's own spelling </HEAD> is kept.
    const HelpResponse::Response index = HelpResponse::build(lmPage, html, QByteArray("<HTML><HEAD></HEAD></HTML>"), look);
    EXPECT_TRUE(text(index).contains(QStringLiteral("<style>body{}</style></HEAD>"))) << "injected before a capital head end";
    EXPECT_FALSE(text(index).contains(policyMeta));
    // Not UTF-8: sent as it is.
    const QByteArray latin1("<html><head></head><body>caf\xe9</body></html>");
    // The byte E9 opens a three-byte UTF-8 sequence but "<" follows it, so decoding fails.
    // Injecting would mean a trip through QString that replaces the byte, so the body must come
    // back identical, without the style.
    EXPECT_EQ(HelpResponse::build(lmPage, html, latin1, look).body, latin1);
    // A file that could not be read falls back to the payload, then nothing.
    const JSONValue unread = JSONValue::object({{QStringLiteral("file"), QStringLiteral("/x/gone.css")}});
    // The reply names a .css file, but without bytes that name no longer sets the type. With no
    // payload either, the result is an HTML page that starts with the injected style.
    const HelpResponse::Response empty = HelpResponse::build(lmPage, unread, std::nullopt, look);
    EXPECT_EQ(empty.contentType, QByteArray("text/html; charset=utf-8"));
    EXPECT_TRUE(text(empty).startsWith(QStringLiteral("<style>")));

    // A page without a head gets both at the very top, the policy first.
    const HelpResponse::Response refused = HelpResponse::build(lmPage, HelpResponse::refusal(), std::nullopt, look);
    EXPECT_TRUE(text(refused).startsWith(policyMeta));
    EXPECT_TRUE(text(refused).endsWith(QString::fromLatin1(HelpResponse::notAvailablePage)));
}

TEST(HelpResponse, InjectionCarriesTheAppearance)
{
    HelpResponse::Look dark = look;
    dark.dark = true;
    const QString darkText = HelpResponse::injection(dark);
    // An HTML parser that meets a second html tag adds its attributes to the existing root element
    // if they are missing there. That is how markup placed inside the head can still set a class
    // on the root.
    EXPECT_TRUE(darkText.startsWith(QStringLiteral("<html class=\"vesk-dark\">")));
    EXPECT_TRUE(darkText.contains(QStringLiteral("<meta name=\"color-scheme\" content=\"dark\">")));
    const QString lightText = HelpResponse::injection(look);
    EXPECT_FALSE(lightText.contains(QStringLiteral("vesk-dark")));
    EXPECT_TRUE(lightText.contains(QStringLiteral("content=\"light\"")));
    // An empty page comes back as the injection alone.
    EXPECT_EQ(HelpResponse::inject(QString(), look), lightText);
}

TEST(HelpNavigation, RulesInOrder)
{
    using A = HelpNavigation::Action;
    // One row of the decision table: the address, whether a click started the navigation, whether
    // it happens in the main frame, and the expected action.
    struct Case {
        const char *url;
        bool click;
        bool mainFrame;
        A action;
    };
    // The same address appears with different flags to show what each one decides. An Example page
    // needs both a click and the main frame. A loopback address under /library or /doc moves to
    // the help view from the main frame even without a click, while another loopback path is
    // treated as an outside link. Outside links, mailto included, open only on a main-frame click,
    // and file addresses are cancelled either way.
    const Case cases[] = {
        {"", true, true, A::Cancel},
        {"rhelp://r/library/stats/html/lm.html", false, true, A::Allow},
        {"rhelp://r/library/stats/html/lm.html", false, false, A::Allow},
        {"rhelp://r/library/stats/Example/lm", true, true, A::AllowApproved},
        {"rhelp://r/library/stats/Example/lm", false, true, A::Cancel},
        {"about:blank", false, false, A::Allow},
        {"http://127.0.0.1:12345/library/stats/html/lm.html?x=1", true, true, A::CancelAndOpenInHelp},
        {"http://127.0.0.1:12345/doc/html/index.html", false, true, A::CancelAndOpenInHelp},
        {"http://127.0.0.1:12345/doc/html/index.html", false, false, A::Cancel},
        {"http://127.0.0.1:12345/other/page.html", true, true, A::CancelAndOpenExternally},
        {"https://www.r-project.org/", true, true, A::CancelAndOpenExternally},
        {"HTTPS://www.r-project.org/", true, true, A::CancelAndOpenExternally},
        // A frame's clicks are not the user's.
        {"https://www.r-project.org/", true, false, A::Cancel},
        {"rhelp://r/library/stats/Example/lm", true, false, A::Cancel},
        {"http://127.0.0.1:12345/library/stats/html/lm.html", true, false, A::Cancel},
        {"mailto:r-help@r-project.org", true, true, A::CancelAndOpenExternally},
        {"https://www.r-project.org/", false, true, A::Cancel},
        {"file:///etc/passwd", true, true, A::Cancel},
        {"file:///etc/passwd", false, true, A::Cancel},
    };
    for (const Case &c : cases) {
        const HelpNavigation::Decision decision =
            HelpNavigation::decide(QUrl(QString::fromLatin1(c.url)), c.click, c.mainFrame);
        EXPECT_EQ(decision.action, c.action) << c.url << " click " << c.click << " main " << c.mainFrame;
    }
    // Port 9 here and 12345 in the table are both accepted. The path and query keep their percent
    // escapes, unlike the result of requestPath, so %5B%5B and %20 stay as written.
    const HelpNavigation::Decision loopback =
        HelpNavigation::decide(QUrl(QStringLiteral("http://127.0.0.1:9/library/base/help/%5B%5B?a=b%20c")), true, true);
    EXPECT_EQ(loopback.path, QStringLiteral("/library/base/help/%5B%5B"));
    EXPECT_EQ(loopback.query, std::optional<QString>(QStringLiteral("a=b%20c")));
    // An address without "?" gives no query at all, which is distinct from an empty one.
    EXPECT_FALSE(HelpNavigation::decide(QUrl(QStringLiteral("http://127.0.0.1:9/doc/x")), true, true).query.has_value());
}

TEST(HelpBridge, DispatchIgnoresWhatIsMalformed)
{
    // All three callbacks write to this one list with their own prefix, so a single comparison
    // covers which were called, with what text and in what order.
    QStringList seen;
    HelpBridge::Actions actions;
    actions.run = [&](const QString &code) { seen << QStringLiteral("run:") + code; };
    actions.copy = [&](const QString &code) { seen << QStringLiteral("copy:") + code; };
    actions.open = [&](const QString &topic) { seen << QStringLiteral("open:") + topic; };
    // Builds the string-keyed map that dispatch expects as a message body.
    auto map = [](std::initializer_list<std::pair<const char *, QVariant>> entries) {
        QVariantMap m;
        for (const auto &[key, value] : entries)
            m.insert(QString::fromLatin1(key), value);
        return QVariant(m);
    };
    // The first ten bodies must be dropped: not a map, action missing, not a string, misspelt in
    // case or unknown, and code or token missing, null, of the wrong type or blank. A number as
    // code is refused although QVariant could convert it to text. Only the last three are well
    // formed.
    const QList<QVariant> bodies = {
        QVariant(QStringLiteral("run")),
        QVariant(QVariantList{QStringLiteral("run")}),
        map({{"code", QStringLiteral("x")}}),
        map({{"action", 3}, {"code", QStringLiteral("x")}}),
        map({{"action", QStringLiteral("Run")}, {"code", QStringLiteral("x")}}),
        map({{"action", QStringLiteral("run")}}),
        map({{"action", QStringLiteral("run")}, {"code", 1}}),
        map({{"action", QStringLiteral("run")}, {"code", QStringLiteral(" \n\t")}}),
        map({{"action", QStringLiteral("hover")}, {"token", QStringLiteral("lm")}}),
        map({{"action", QStringLiteral("open")}, {"token", QVariant()}}),
        map({{"action", QStringLiteral("run")}, {"code", QStringLiteral("  x <- 1\n")}}),
        map({{"action", QStringLiteral("copy")}, {"code", QStringLiteral("  y\n")}}),
        map({{"action", QStringLiteral("open")}, {"token", QStringLiteral("lm")}}),
    };
    for (const QVariant &body : bodies)
        HelpBridge::dispatch(body, actions);
    // Code to run is trimmed, so "  x <- 1\n" becomes "x <- 1", while copied code keeps its spaces
    // and line end. Exactly three entries also proves that the ten bodies before them called
    // nothing.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("run:x <- 1"), QStringLiteral("copy:  y\n"), QStringLiteral("open:lm")}));
}
