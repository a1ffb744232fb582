#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <vector>

namespace dovra {

// Software-update checks: whether a check may start, starting one, and its
// outcome. Nothing is downloaded or run; a found update is only named with its
// release page.
class Updater {
public:
    struct CheckResult {
        enum class Outcome { upToDate, updateAvailable, failed };
        Outcome outcome = Outcome::failed;
        // The feed's latest version (up to date or available).
        QString latestVersion;
        // The release page of an available update.
        QUrl releasePage;
        // One line for the user when the check failed.
        QString message;
    };

    struct Observer {
        std::function<void()> canCheckForUpdatesChanged;
        std::function<void(const CheckResult&)> checkFinished;
    };

    virtual ~Updater() = default;
    // Starts the updater; checks may start afterwards when it is configured. Repeatable.
    virtual void start() = 0;
    // Whether this build names a feed to check; without one no check ever starts.
    virtual bool hasFeed() const = 0;
    virtual bool canCheckForUpdates() = 0;
    // Starts one check when one may start; its outcome goes to every observer.
    virtual void checkForUpdates() = 0;
    // True from the start of a check until its outcome has been delivered.
    virtual bool isChecking() = 0;

    // Observers are called on the main thread; one may remove itself (or another)
    // from inside a call.
    int addObserver(Observer observer) {
        m_observers.emplace(++m_lastToken, std::move(observer));
        return m_lastToken;
    }
    void removeObserver(int token) { m_observers.erase(token); }

protected:
    void notifyCanCheckForUpdatesChanged() {
        for (int token : tokens())
            if (auto it = m_observers.find(token);
                it != m_observers.end() && it->second.canCheckForUpdatesChanged)
                it->second.canCheckForUpdatesChanged();
    }
    void notifyCheckFinished(const CheckResult& result) {
        for (int token : tokens())
            if (auto it = m_observers.find(token); it != m_observers.end() && it->second.checkFinished)
                it->second.checkFinished(result);
    }

private:
    std::vector<int> tokens() const {
        std::vector<int> t;
        for (const auto& [token, observer] : m_observers) t.push_back(token);
        return t;
    }

    std::map<int, Observer> m_observers;
    int m_lastToken = 0;
};

}  // namespace dovra
