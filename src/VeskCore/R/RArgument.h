#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <type_traits>
#include <variant>

namespace vesk {

// One argument value of an R call composed by the application; literal()
// is its R source text, written so that R reads back exactly this value.
class RArgument {
public:
    // The cases, in this order.
    enum class Kind { String, Int, Double, Bool, Ints, Doubles, Strings, Null };

    RArgument(const QString &text) : m_value(text) {}
    RArgument(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    // Any integer type whose values all fit 64 signed bits (int, qsizetype,
    // qint64, …); bool has its own case.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && (std::is_signed_v<T> || sizeof(T) < 8))
    RArgument(T value) : m_value(qint64(value)) {}
    RArgument(double value) : m_value(value) {}
    RArgument(bool value) : m_value(value) {}
    RArgument(const QList<qint64> &values) : m_value(values) {}
    RArgument(const QList<double> &values) : m_value(values) {}
    RArgument(const QStringList &values) : m_value(values) {}
    RArgument(std::nullptr_t) {}
    // Any other pointer would silently become a bool.
    template <typename T>
    RArgument(T *) = delete;

    static RArgument null() { return RArgument(nullptr); }
    // The text when present, NULL when absent.
    static RArgument optional(const std::optional<QString> &text);

    Kind kind() const noexcept { return Kind(m_value.index()); }
    QString literal() const;

    friend bool operator==(const RArgument &, const RArgument &) = default;

private:
    // Index order matches Kind.
    std::variant<QString, qint64, double, bool, QList<qint64>, QList<double>, QStringList, std::monostate>
        m_value = std::monostate{};
};

void PrintTo(const RArgument &argument, std::ostream *os);

} // namespace vesk
