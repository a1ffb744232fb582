#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace dovra {

// The application's preference domain: named values of the kinds Boolean
// (bool), integer (qint64), text (QString), bytes (QByteArray) and dictionary
// (QVariantMap of those kinds). Registered defaults are kept in memory only and
// answer reads of keys that have no stored value.
class Preferences {
public:
    virtual ~Preferences() = default;

    // The stored value, or an invalid QVariant when the key has none.
    virtual QVariant storedValue(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void removeValue(const QString& key) = 0;
    // Removes every stored value of the domain.
    virtual void removeDomain() = 0;
    // Makes every write so far durable before returning.
    virtual void synchronize() = 0;
    // Whether the domain holds an entry under the key, also one that a storage
    // back end cannot read (storedValue() then gives nothing).
    virtual bool hasEntry(const QString& key) const { return storedValue(key).isValid(); }
    // Stores under `to` exactly what the domain holds under `from`, also an
    // entry that cannot be read. False, changing nothing, when `from` has none.
    virtual bool copyEntry(const QString& from, const QString& to);
    // The members of the dictionary under the key that a storage back end
    // cannot read: storedValue() leaves them out, and setting the key to a
    // dictionary again keeps them unless that dictionary sets them itself.
    virtual QStringList unreadableMembers(const QString& key) const {
        Q_UNUSED(key);
        return {};
    }

    void registerDefaults(const QVariantMap& defaults);
    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;

    // Typed reads with the fall-backs of the domain: false, 0, absent.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
    void setInteger(const QString& key, qint64 value) { setValue(key, QVariant(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, QVariant(value)); }
    void setDictionary(const QString& key, const QVariantMap& value) { setValue(key, QVariant(value)); }

private:
    QVariantMap m_registered;
};

}  // namespace dovra
