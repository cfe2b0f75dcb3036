#pragma once

#include <QString>

#include <ostream>

namespace vesk {

// How copying grid values ended: with the text, silently (the user changed
// the sort or the filter meanwhile), because R's data changed under it
// twice, or with a failed request.
class DataCopyOutcome {
public:
    enum class Kind { Copied, Cancelled, DataChanged, Failed };

    static DataCopyOutcome copied(QString text) { return DataCopyOutcome(Kind::Copied, std::move(text)); }
    static DataCopyOutcome cancelled() { return DataCopyOutcome(Kind::Cancelled, QString()); }
    static DataCopyOutcome dataChanged()
    {
        return DataCopyOutcome(Kind::DataChanged, QStringLiteral("The data changed while copying. Copy again."));
    }
    static DataCopyOutcome failed(QString message) { return DataCopyOutcome(Kind::Failed, std::move(message)); }

    Kind kind() const noexcept { return m_kind; }
    // The copied text, or the message for the user.
    const QString &text() const noexcept { return m_text; }

    friend bool operator==(const DataCopyOutcome &, const DataCopyOutcome &) = default;
    friend void PrintTo(const DataCopyOutcome &outcome, std::ostream *os)
    {
        static const char *names[] = {"copied", "cancelled", "dataChanged", "failed"};
        *os << names[int(outcome.m_kind)] << "(\"" << outcome.m_text.toStdString() << "\")";
    }

private:
    DataCopyOutcome(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

} // namespace vesk
