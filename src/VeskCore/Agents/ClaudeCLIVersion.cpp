/*
 * Asks a CLI executable for its version and judges whether it is new enough. read() runs the
 * program and returns its raw output, parse() takes the numbers out of that text, and
 * isSupported() holds them against minimum(). The functions share no mutable state, so a caller
 * passes each result to the next.
 */
#include "Agents/ClaudeCLIVersion.h"

#include "Agents/CommandOutput.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <charconv>

namespace vesk {

ClaudeCLIVersion::Version ClaudeCLIVersion::minimum()
{
    return {2, 1, 76};
}

QString ClaudeCLIVersion::minimumText()
{
    return format(minimum());
}

std::optional<ClaudeCLIVersion::Version> ClaudeCLIVersion::parse(const QString &text)
{
    // ASCII digits only: other decimal digits are not version numbers.
    static const QRegularExpression pattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    // The pattern is not anchored, so text around the number is ignored: "v2.1.80 (x)" gives {2,
    // 1, 80}.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    Version version;
    for (int group = 1; group <= 3; ++group) {
        const QByteArray digits = match.captured(group).toLatin1();
        qint64 value = 0;
        const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        if (error == std::errc() && end == digits.constData() + digits.size())
            version.append(value);
    }
    return version;
}

bool ClaudeCLIVersion::isSupported(const Version &version)
{
    const Version least = minimum();
    // Numbers are compared, not text: {2, 1, 9} is too old because 9 < 76, while {2, 1, 76} itself
    // passes because equal is not before.
    return !std::lexicographical_compare(version.begin(), version.end(), least.begin(), least.end());
}

QString ClaudeCLIVersion::format(const Version &version)
{
    QStringList parts;
    for (qint64 n : version)
        parts << QString::number(n);
    return parts.join(u'.');
}

Result<QString> ClaudeCLIVersion::read(const QString &executable, double timeoutSeconds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString inherited = environment.value(QStringLiteral("PATH"));
    // An empty PATH is replaced, since an empty entry between colons would mean the current
    // folder.
    environment.insert(QStringLiteral("PATH"),
                       QStringList{QFileInfo(executable).path(),
                                   inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited,
                                   QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin")}
                           .join(u':'));
    return CommandOutput::run(executable, {QStringLiteral("--version")}, environment, timeoutSeconds);
}

} // namespace vesk
