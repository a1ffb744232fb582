#pragma once

#include <QString>

namespace dovra {

// Holds an exclusive lock for the lifetime of the object, so that a second
// Dovra of the same user on the same display can tell that one is running: two
// instances would fight over the gamma tables and the key grabs.
class SingleInstance {
public:
    // `name` distinguishes sessions (the X display).
    explicit SingleInstance(const QString& name);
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
