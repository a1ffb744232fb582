#pragma once

#include <QString>

#include "platform/linux/XDisplayIdentity.h"

namespace dovra {

// Holds an exclusive lock for the lifetime of the object, so that a second
// Dovra of the same user on the same X display can tell that one is running:
// two instances would fight over the gamma tables and the key grabs. The lock
// is named after the display itself, however DISPLAY spells it.
class SingleInstance {
public:
    explicit SingleInstance(const XDisplayIdentity& display);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock.
    bool acquired() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace dovra
