/*
 * Turns a column's JSON profile into labels and, where there is one, a small histogram. The static
 * methods do the reading and formatting without any widget: rows() gives the grid, histogram() the
 * bars and topValues() the list used in their place. The constructor calls them in that order and
 * lays out what they return, stopping after the histogram when it has bars. Numbers pass through
 * grouped() for counts and format() for statistics, both following the locale given.
 */
#include "Views/Hover/ColumnFacts.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Hover/MiniHistogram.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// Gives nothing both when the member is absent and when it isn't a number, so callers need only
// one check.
std::optional<double> number(const JSONValue &profile, const char *key)
{
    const JSONValue *member = profile.find(QString::fromLatin1(key));
    return member ? member->number() : std::nullopt;
}

std::optional<qint64> integer(const JSONValue &profile, const char *key)
{
    const JSONValue *member = profile.find(QString::fromLatin1(key));
    return member ? member->toInt() : std::nullopt;
}

QString grouped(qint64 value, const QLocale &locale)
{
    // Works on a copy with the option to omit separators cleared, so that counts are grouped even
    // where the locale passed in turns grouping off. In a US English locale 12345 reads 12,345.
    QLocale withGroups = locale;
    withGroups.setNumberOptions(withGroups.numberOptions() & ~QLocale::OmitGroupSeparator);
    return withGroups.toString(value);
}

// Trailing fraction zeros and a bare decimal point go.
QString trimmed(QString text, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    // Without a decimal point the zeros at the end belong to the number: 1000 must not become 1.
    if (at < 0)
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(point))
        text.chop(point.size());
    return text;
}

QWidget *factCell(const ColumnFacts::Fact &fact, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *label = new QLabel(fact.label, cell);
    label->setFont(SystemFonts::system(10));
    WidgetInk::setTextColor(label, SystemColors::secondaryLabel(label->palette()));
    auto *value = new QLabel(fact.value, cell);
    value->setFont(SystemFonts::system(12, QFont::Medium));
    // The value label is named after its fact, so it can be found by that name among the card's
    // children.
    value->setObjectName(fact.label);
    column->addWidget(label);
    column->addWidget(value);
    return cell;
}

} // namespace

ColumnFacts::ColumnFacts(JSONValue profile, QWidget *parent) : QWidget(parent), m_profile(std::move(profile))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    const QList<QList<Fact>> facts = rows(m_profile);
    for (qsizetype r = 0; r < facts.size(); ++r) {
        for (qsizetype c = 0; c < facts.at(r).size(); ++c)
            grid->addWidget(factCell(facts.at(r).at(c), this), int(r), int(c), Qt::AlignLeft | Qt::AlignTop);
    }
    // A row has at most three facts, in columns 0 to 2. The empty column 3 takes the spare width
    // and keeps them together on the left.
    grid->setColumnStretch(3, 1);
    stack->addLayout(grid);

    const QList<double> bars = histogram(m_profile);
    // Bars and frequent values exclude each other; topValues() applies the same rule for callers
    // that use it alone.
    if (!bars.isEmpty()) {
        stack->addWidget(new MiniHistogram(bars, this));
        return;
    }
    const QList<std::pair<QString, QString>> top = topValues(m_profile);
    if (top.isEmpty())
        return;
    auto *list = new QVBoxLayout();
    list->setSpacing(2);
    for (const auto &[value, count] : top) {
        auto *line = new QHBoxLayout();
        auto *text = new QLabel(this);
        text->setFont(SystemFonts::system(11));
        text->setMinimumWidth(40);
        // With its size hint ignored, a long value can't widen the card; it takes whatever width
        // the count leaves.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // One line, cut at the card's width.
        text->setText(QFontMetrics(text->font()).elidedText(value, Qt::ElideRight, 280));
        text->setToolTip(value);
        auto *counted = new QLabel(count, this);
        counted->setFont(SystemFonts::system(11));
        WidgetInk::setTextColor(counted, SystemColors::secondaryLabel(counted->palette()));
        line->addWidget(text, 1);
        line->addWidget(counted, 0, Qt::AlignRight);
        list->addLayout(line);
    }
    stack->addLayout(list);
}

QList<QList<ColumnFacts::Fact>> ColumnFacts::rows(const JSONValue &profile, const QLocale &locale)
{
    // Absent counts read as 0, so the first row always has Values and Missing; only Unique depends
    // on its member.
    const qint64 n = integer(profile, "n").value_or(0);
    const qint64 missing = integer(profile, "missing").value_or(0);
    QList<Fact> first{{QStringLiteral("Values"), grouped(n, locale)}};
    if (missing == 0) {
        first.append({QStringLiteral("Missing"), QStringLiteral("none")});
    } else {
        // The divisor is at least 1, so a profile without n doesn't divide by zero. The percentage
        // is rounded to a whole number: 12 missing of 200 reads 12 (6%), and 1 of 1000 reads 1
        // (0%).
        const double percent = std::round(double(missing) / double(std::max<qint64>(n, 1)) * 100);
        first.append({QStringLiteral("Missing"), grouped(missing, locale) + QStringLiteral(" (") +
                                                     QString::number(qint64(percent)) + QStringLiteral("%)")});
    }
    if (const std::optional<qint64> unique = integer(profile, "unique"))
        first.append({QStringLiteral("Unique"), grouped(*unique, locale)});
    QList<QList<Fact>> out{first};
    const std::optional<double> mean = number(profile, "mean");
    // The mean decides whether the column is treated as numeric. Without it the other statistics
    // are left out too, even if the profile has them.
    if (!mean)
        return out;
    QList<Fact> second{{QStringLiteral("Mean"), format(*mean, locale)}};
    if (const std::optional<double> median = number(profile, "median"))
        second.append({QStringLiteral("Median"), format(*median, locale)});
    if (const std::optional<double> sd = number(profile, "sd"))
        second.append({QStringLiteral("SD"), format(*sd, locale)});
    out.append(second);
    QList<Fact> third;
    if (const std::optional<double> min = number(profile, "min"))
        third.append({QStringLiteral("Min"), format(*min, locale)});
    if (const std::optional<double> max = number(profile, "max"))
        third.append({QStringLiteral("Max"), format(*max, locale)});
    if (!third.isEmpty())
        out.append(third);
    return out;
}

QList<double> ColumnFacts::histogram(const JSONValue &profile)
{
    QList<double> out;
    if (const JSONValue *member = profile.find(u"histogram"); member && member->array()) {
        for (const JSONValue &bin : *member->array()) {
            // Elements that aren't numbers are skipped, so there may be fewer bars than elements
            // in the array.
            if (const std::optional<double> value = bin.number())
                out.append(*value);
        }
    }
    return out;
}

QList<std::pair<QString, QString>> ColumnFacts::topValues(const JSONValue &profile, const QLocale &locale)
{
    QList<std::pair<QString, QString>> out;
    const JSONValue *member = profile.find(u"top");
    if (!histogram(profile).isEmpty() || !member || !member->array())
        return out;
    for (const JSONValue &entry : *member->array()) {
        if (out.size() == 5)
            break;
        // An entry without a text value or a count still takes one of the five places, as an empty
        // text or a count of 0.
        out.append({entry["value"].string().value_or(QString()), grouped(integer(entry, "count").value_or(0), locale)});
    }
    return out;
}

QString ColumnFacts::format(double value, const QLocale &locale)
{
    // Infinities and NaN have no digits to count, so they leave before the logarithm below.
    if (!std::isfinite(value))
        return locale.toString(value);
    QLocale withGroups = locale;
    withGroups.setNumberOptions(withGroups.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Zero equals its own whole part and is caught here, so the logarithm below never sees it.
    // 1234.56 becomes 1,234.6 in a US English locale, and 42 is written as 42.0 and trimmed to 42.
    if (std::fabs(value) >= 1000 || value == std::trunc(value))
        return trimmed(withGroups.toString(value, 'f', 1), locale);
    // 1 to 4 significant digits.
    const int decimals = std::max(0, 3 - int(std::floor(std::log10(std::fabs(value)))));
    // For 12.3456 the logarithm rounds down to 1, which gives 2 decimals and 12.35. For 0.0123456
    // it rounds down to -2, which gives 5 decimals and 0.01235. Trimming then makes 2.500 read
    // 2.5.
    return trimmed(withGroups.toString(value, 'f', decimals), locale);
}

} // namespace vesk
