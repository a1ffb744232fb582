#pragma once

#include <QMap>
#include <QStringList>

#include "platform/Preferences.h"

namespace dovra::test {

class FakePreferences final : public Preferences {
public:
    QVariant storedValue(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        // As a storage back end keeps the members it cannot read: until the key
        // is set to something other than a dictionary, or the member is set.
        if (const auto hidden = m_unreadable.find(key); hidden != m_unreadable.end()) {
            if (value.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = value.toMap();
                hidden->removeIf([&](const QString& name) { return map.contains(name); });
            }
            if (value.typeId() != QMetaType::QVariantMap || hidden->isEmpty()) m_unreadable.erase(hidden);
        }
        m_values.insert(key, value);
        ++writes;
    }
    void removeValue(const QString& key) override {
        m_values.remove(key);
        m_unreadable.remove(key);
        ++writes;
    }
    void removeDomain() override {
        m_values.clear();
        m_unreadable.clear();
        ++writes;
    }
    void synchronize() override { ++synchronizations; }
    QStringList unreadableMembers(const QString& key) const override { return m_unreadable.value(key); }

    // Gives the dictionary under the key (an empty one when there is none) a
    // member the storage cannot read, as a file may hold null or an unknown tag.
    void addUnreadableMember(const QString& key, const QString& member) {
        if (!m_values.contains(key)) m_values.insert(key, QVariantMap{});
        QVariantMap map = m_values.value(key).toMap();
        map.remove(member);
        m_values.insert(key, map);
        if (!m_unreadable[key].contains(member)) m_unreadable[key].append(member);
    }

    const QVariantMap& stored() const { return m_values; }
    bool contains(const QString& key) const { return m_values.contains(key); }

    int writes = 0;
    int synchronizations = 0;

private:
    QVariantMap m_values;
    QMap<QString, QStringList> m_unreadable;
};

}  // namespace dovra::test
