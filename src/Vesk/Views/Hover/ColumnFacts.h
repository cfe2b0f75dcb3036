#pragma once

#include "JSONValue.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <utility>

namespace vesk {

// A column's profile on a hover card: a grid of facts, then its histogram
// or, without one, its most frequent values. The profile is read strictly
// (JSON numbers only) and as R sent it; a fact whose member is absent or
// of another type is left out.
class ColumnFacts : public QWidget {
    Q_OBJECT

public:
    struct Fact {
        QString label;
        QString value;
        friend bool operator==(const Fact &, const Fact &) = default;
    };

    explicit ColumnFacts(JSONValue profile, QWidget *parent = nullptr);

    const JSONValue &profile() const { return m_profile; }

    // The grid's rows; a row without facts is left out.
    static QList<QList<Fact>> rows(const JSONValue &profile, const QLocale &locale = QLocale::system());
    // The histogram's bars: the number elements of "histogram".
    static QList<double> histogram(const JSONValue &profile);
    // The first five frequent values with their counts, when there is no
    // histogram to show.
    static QList<std::pair<QString, QString>> topValues(const JSONValue &profile,
                                                        const QLocale &locale = QLocale::system());
    // A statistic: grouped with at most one fraction digit from 1000 on
    // and for whole numbers, else 1 to 4 significant digits.
    static QString format(double value, const QLocale &locale = QLocale::system());

private:
    JSONValue m_profile;
};

} // namespace vesk
