/*
 * Small fakes for four platform ports. Each records what it is asked in public fields and answers
 * from flags a test sets, so a test can script outcomes and check the calls afterwards.
 */
#pragma once

#include <QUrl>

#include <utility>
#include <vector>

#include "platform/CrashReporter.h"
#include "platform/LoginItem.h"
#include "platform/Updater.h"
#include "platform/Workspace.h"

namespace dovra::test {

class FakeLoginItem final : public LoginItem {
public:
    // When error is set, both registration calls return it and leave registered unchanged;
    // otherwise they flip registered and report no error.
    std::optional<QString> registerItem() override {
        if (error) return error;
        registered = true;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override {
        if (error) return error;
        registered = false;
        return std::nullopt;
    }
    bool isRegistered() override { return registered; }
    bool registered = false;
    std::optional<QString> error;
};

class FakeUpdater final : public Updater {
public:
    void start() override { ++starts; }
    bool hasFeed() const override { return feed; }
    bool canCheckForUpdates() override { return canCheck; }
    // Marks a check as running until finishCheck clears it, so tests can observe isChecking in
    // between.
    void checkForUpdates() override {
        ++checks;
        checking = true;
    }
    bool isChecking() override { return checking; }
    // Changes the flag before notifying, so observers that query canCheckForUpdates see the new
    // value.
    void setCanCheck(bool value) {
        canCheck = value;
        notifyCanCheckForUpdatesChanged();
    }
    // Delivers a check's outcome to the observers, as a finished check would.
    void finishCheck(const CheckResult& result) {
        checking = false;
        notifyCheckFinished(result);
    }
    bool feed = true;
    bool canCheck = true;
    bool checking = false;
    int starts = 0;
    int checks = 0;
};

class FakeCrashReporter final : public CrashReporter {
public:
    // Keeps the options of every start call, one entry per call.
    void start(const Options& o) override { started.push_back(o); }
    bool hasEndpoint() const override { return endpoint; }
    std::vector<Options> started;
    bool endpoint = false;
};

class FakeWorkspace final : public Workspace {
public:
    // Never fails: each URL or program is appended and true is returned.
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return true;
    }
    std::vector<QUrl> opened;
    std::vector<std::pair<QString, QStringList>> started;
};

}  // namespace dovra::test
