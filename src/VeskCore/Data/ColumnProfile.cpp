/*
 * Reads column profiles from R's JSON reply, and prints and hashes them. The list reader hands
 * each object to fromJson, which fails only for a non-object and otherwise replaces or drops what
 * it cannot read. Some fields fall back to a default while others stay absent, and that difference
 * carries through to printing and to the hash. The hash must stay in step with the defaulted
 * equality in the header: equal profiles have to hash alike.
 */
#include "Data/ColumnProfile.h"

#include "Data/Lenient.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

Result<ColumnProfile> ColumnProfile::fromJson(const JSONValue &value)
{
    if (!value.object())
        return Error{QStringLiteral("A column profile is not a JSON object.")};
    ColumnProfile profile;
    profile.name = Lenient::string(value["name"]).value_or(QString());
    profile.type = Lenient::string(value["type"]).value_or(QStringLiteral("unknown"));
    profile.n = Lenient::integer(value["n"]).value_or(0);
    profile.missing = Lenient::integer(value["missing"]).value_or(0);
    // Kept optional, unlike n and missing: an absent distinct count must not read as zero distinct
    // values.
    profile.unique = Lenient::integer(value["unique"]);
    profile.min = ProfileValue::fromJson(value["min"]);
    profile.max = ProfileValue::fromJson(value["max"]);
    profile.mean = Lenient::number(value["mean"]);
    profile.median = Lenient::number(value["median"]);
    profile.sd = Lenient::number(value["sd"]);
    if (const JSONValue *bins = value.find(u"histogram"); bins && !bins->isNull()) {
        // An unreadable or negative bin becomes 0 instead of being skipped. Dropping it would
        // shift the later bins and change the width that ColumnInspector::bins derives from the
        // number of counts.
        for (const std::optional<qint64> &bin : Lenient::oneOrMany(*bins, Lenient::integer))
            profile.histogram.append(qMax(bin.value_or(0), qint64(0)));
    }
    if (const JSONValue *top = value.find(u"top"); top && !top->isNull()) {
        QList<TopValue> values;
        bool readable = true;
        // One unreadable entry discards the whole list. The values collect in a local list first,
        // so profile.top stays empty, not half filled, and ColumnInspector::otherValues then gives
        // no row for the rest.
        for (const Result<TopValue> &entry : Lenient::oneOrMany(*top, TopValue::fromJson)) {
            if (!entry) {
                readable = false;
                break;
            }
            values.append(*entry);
        }
        if (readable)
            profile.top = std::move(values);
    }
    return profile;
}

Result<QList<ColumnProfile>> ColumnProfile::list(const JSONValue &reply)
{
    // A lone object counts as a list of one, so callers handle both reply shapes the same way.
    if (reply.object()) {
        Result<ColumnProfile> one = fromJson(reply);
        if (!one)
            return one.error();
        return QList<ColumnProfile>{*one};
    }
    const JSONValue::Array *items = reply.array();
    if (!items)
        return Error{QStringLiteral("The column profiles are not a JSON array.")};
    QList<ColumnProfile> profiles;
    profiles.reserve(items->size());
    for (const JSONValue &item : *items) {
        // The first element that fails ends the reading, and the profiles already read are given
        // up with it.
        Result<ColumnProfile> profile = fromJson(item);
        if (!profile)
            return profile.error();
        profiles.append(*profile);
    }
    return profiles;
}

void PrintTo(const ColumnProfile &profile, std::ostream *os)
{
    *os << "ColumnProfile{" << profile.name.toStdString() << ":" << profile.type.toStdString() << ", n "
        << profile.n << ", missing " << profile.missing;
    if (profile.unique)
        *os << ", unique " << *profile.unique;
    if (profile.min) {
        *os << ", min ";
        PrintTo(*profile.min, os);
    }
    if (profile.max) {
        *os << ", max ";
        PrintTo(*profile.max, os);
    }
    if (profile.mean)
        *os << ", mean " << *profile.mean;
    if (profile.median)
        *os << ", median " << *profile.median;
    if (profile.sd)
        *os << ", sd " << *profile.sd;
    *os << ", histogram [";
    for (qint64 bin : profile.histogram)
        *os << bin << " ";
    *os << "], top [";
    for (const TopValue &top : profile.top) {
        PrintTo(top, os);
        *os << "; ";
    }
    *os << "]}";
}

size_t qHash(const ColumnProfile &profile, size_t seed) noexcept
{
    // Hashing has_value() beside the value separates an absent count from a real -1.
    seed = qHashMulti(seed, profile.name, profile.type, profile.n, profile.missing, profile.unique.value_or(-1),
                      profile.unique.has_value());
    if (profile.min)
        seed = qHash(*profile.min, seed);
    if (profile.max)
        seed = qHash(*profile.max, seed);
    // An absent figure hashes like 0. Such profiles may share a hash, which is allowed, since
    // equality still tells them apart.
    seed = qHashMulti(seed, profile.mean.value_or(0), profile.median.value_or(0), profile.sd.value_or(0));
    // The running seed is passed from element to element, so the order of bins and of top values
    // affects the hash.
    for (qint64 bin : profile.histogram)
        seed = qHashMulti(seed, bin);
    for (const TopValue &top : profile.top)
        seed = qHash(top, seed);
    return seed;
}

} // namespace vesk
