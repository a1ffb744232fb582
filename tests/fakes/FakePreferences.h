#pragma once

#include "platform/Preferences.h"

namespace dovra::test {

class FakePreferences final : public Preferences {
public:
    QVariant storedValue(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        m_values.insert(key, value);
        ++writes;
    }
    void removeValue(const QString& key) override {
        m_values.remove(key);
        ++writes;
    }
    void removeDomain() override {
        m_values.clear();
        ++writes;
    }
    void synchronize() override { ++synchronizations; }

    const QVariantMap& stored() const { return m_values; }
    bool contains(const QString& key) const { return m_values.contains(key); }

    int writes = 0;
    int synchronizations = 0;

private:
    QVariantMap m_values;
};

}  // namespace dovra::test
