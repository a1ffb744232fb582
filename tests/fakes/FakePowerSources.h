/*
 * Returns a test-set list of power sources, empty by default, and fires the stored change callback
 * on change(). With notifies false, registration fails and nothing is stored.
 */
#pragma once

#include "platform/PowerSources.h"

namespace dovra::test {

class FakePowerSources final : public PowerSources {
public:
    std::optional<std::vector<QVariantMap>> sources() override { return list; }
    bool setChangeCallback(std::function<void()> cb) override {
        if (!notifies) return false;
        callback = std::move(cb);
        return true;
    }
    void change() {
        if (callback) callback();
    }

    std::optional<std::vector<QVariantMap>> list = std::vector<QVariantMap>{};
    bool notifies = true;
    std::function<void()> callback;
};

}  // namespace dovra::test
