/*
 * Answers reads from the stored value first and the registered defaults second. The typed reads
 * turn whatever kind a storage back end returned into the requested type, falling back to false, 0
 * or absent instead of failing. Defaults live only in memory and are never written to storage.
 */
#include "platform/Preferences.h"

#include <cmath>
#include <limits>

namespace dovra {

void Preferences::registerDefaults(const QVariantMap& defaults) {
    // Registering a key again replaces its default, and keys absent from `defaults` keep theirs.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) m_registered.insert(it.key(), it.value());
}

bool Preferences::copyEntry(const QString& from, const QString& to) {
    // Only a stored value is copied; a key answered by a registered default alone counts as having
    // no entry.
    const QVariant stored = storedValue(from);
    if (!stored.isValid()) return false;
    setValue(to, stored);
    return true;
}

QVariant Preferences::value(const QString& key) const {
    QVariant stored = storedValue(key);
    // Any valid stored value hides the default, even one that a typed read below will reject.
    if (stored.isValid()) return stored;
    return m_registered.value(key);
}

bool Preferences::boolValue(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return v.toLongLong() != 0;
        case QMetaType::Double: return v.toDouble() != 0.0;
        case QMetaType::QString: {
            // A text reads as true only when it says so, as "YES", "true" or a non-zero number.
            const QString s = v.toString().trimmed().toLower();
            // toLongLong gives 0 when parsing fails, so "no", "false" and "" read false, while " 2
            // " reads true.
            return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
        }
        // Bytes, dictionaries and an absent value all read false.
        default: return false;
    }
}

qint64 Preferences::integerValue(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt: return v.toLongLong();
        case QMetaType::ULongLong: {
            const auto u = v.toULongLong();
            // Above the qint64 range the value reads 0 rather than wrapping to a negative number,
            // as 2^63 would.
            return u > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
        }
        case QMetaType::Double: {
            const double d = v.toDouble();
            // 9223372036854775808.0 is 2^63, where the cast would overflow. Out-of-range values,
            // NaN and infinities read 0, and fractions truncate toward zero: 2.9 gives 2, -2.9
            // gives -2.
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
            return qint64(d);
        }
        // Decimal text only: "12" gives 12, while "1.5" fails to parse and gives 0.
        case QMetaType::QString: return v.toString().trimmed().toLongLong();
        default: return 0;
    }
}

std::optional<QString> Preferences::stringValue(const QString& key) const {
    const QVariant v = value(key);
    // No conversion is made, so a number stored under the key reads as absent rather than as its
    // digits.
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> Preferences::dataValue(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantMap> Preferences::dictionaryValue(const QString& key) const {
    const QVariant v = value(key);
    // A storage back end may hand dictionaries back as hashes.
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash) return v.toMap();
    return std::nullopt;
}

}  // namespace dovra
