#pragma once

#include <QString>

#include <optional>

namespace dovra {

// Starting the application at login.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Absent on success, else the error's text.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual bool isRegistered() = 0;
};

}  // namespace dovra
