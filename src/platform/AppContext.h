#pragma once

#include <QtGlobal>

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/NotificationCenter.h"
#include "platform/Platform.h"

namespace dovra {

// Owns the platform, the clock, the notification centre and every shared
// service instance. One context is current at a time: the application installs
// one with the Linux adapters, each test a fresh one with fakes. Services are
// created on first use and destroyed with the context, newest first.
class AppContext {
public:
    AppContext(Platform platform, std::unique_ptr<Clock> clock);
    ~AppContext();

    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static AppContext& current();
    static bool hasCurrent();

    Platform& platform() { return m_platform; }
    Clock& clock() { return *m_clock; }
    NotificationCenter& notificationCenter() { return m_notificationCenter; }

    // The shared instance of T, created on first use with T's default constructor.
    template <typename T>
    T& instance() {
        if (T* existing = find<T>()) return *existing;
        m_creationOrder.emplace_back(typeid(T));
        auto created = std::make_shared<T>();
        // T's constructor may have created other instances; keep creation order.
        m_instances.emplace_back(std::type_index(typeid(T)), created);
        return *created;
    }

    // The types in the order their creation began (an instance that creates
    // another while being made comes first).
    const std::vector<std::type_index>& creationOrder() const { return m_creationOrder; }

    template <typename T>
    T* find() {
        for (auto& [type, ptr] : m_instances)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(ptr.get());
        return nullptr;
    }

private:
    Platform m_platform;
    std::unique_ptr<Clock> m_clock;
    NotificationCenter m_notificationCenter;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_instances;
    std::vector<std::type_index> m_creationOrder;
    AppContext* m_previous = nullptr;
};

}  // namespace dovra
