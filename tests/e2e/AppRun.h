#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/EventLoop.h"

// Runs of the real binary (DOVRA_BINARY) with the gamma recorder (DOVRA_GAMMA_SHIM) preloaded.

namespace dovra::test {

// How long a test waits for what it watches for (a line, a ramp, a file, an
// exit) before it gives up: only a safety net, as every wait ends as soon as
// the thing is seen, and a busy machine may take seconds.
constexpr int kPatienceMs = 30000;

// The folders a user's runs keep their files in (config, runtime, state), under `home`.
inline bool makeUserFolders(const QString& home) {
    for (const char* dir : {"config", "runtime", "state"})
        if (!QDir(home).mkpath(QLatin1StringView(dir))) return false;
    // Owner-only, as a login session's runtime folder is.
    return QFile::setPermissions(home + QStringLiteral("/runtime"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The environment of one run on `display` for a user whose folders (config,
// runtime, state) are under `home`; the recorder logs to `gammaLog` and, when
// `screen` is not empty, stands in for the screen with that file.
inline QProcessEnvironment appEnvironment(const QString& home, const QByteArray& display,
                                          const QString& gammaLog, const QString& screen) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1StringView(name));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dovra.shell.debug=true"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DOVRA_GAMMA_SHIM));
    env.insert(QStringLiteral("DOVRA_GAMMA_LOG"), gammaLog);
    if (!screen.isEmpty()) env.insert(QStringLiteral("DOVRA_GAMMA_SCREEN"), screen);
    return env;
}

// The brightness levels a user whose folders are under `home` has stored, by monitor key.
inline QJsonObject storedBrightness(const QString& home) {
    QFile file(home + QStringLiteral("/config/dovra/preferences.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("perDisplayBrightness"))
        .toObject()
        .value(QStringLiteral("dict"))
        .toObject();
}

// The recorder's stand-in for a screen, `path`, shows `ramp` (red, green then blue).
inline bool writeScreen(const QString& path, const std::vector<uint16_t>& ramp) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray text = QByteArray::number(qulonglong(ramp.size() / 3));
    for (uint16_t v : ramp) text += ' ' + QByteArray::number(v);
    return file.write(text + '\n') == text.size() + 1;
}

// Starts the app and waits until it has finished starting.
inline ::testing::AssertionResult startDovra(QProcess& app, const QProcessEnvironment& env) {
    app.setProcessEnvironment(env);
    app.setProgram(QStringLiteral(DOVRA_BINARY));
    app.start();
    if (!app.waitForStarted(kPatienceMs)) return ::testing::AssertionFailure() << "the app did not start";
    // The shortcuts are taken while the app starts, before the first display
    // refresh; watching for that line takes no key the app may be grabbing.
    QByteArray log;
    if (!runUntil(
            [&] {
                log += app.readAllStandardError();
                return log.contains("first display refresh done");
            },
            kPatienceMs))
        return ::testing::AssertionFailure() << "the app never finished starting: " << log.toStdString();
    return ::testing::AssertionSuccess();
}

// Presses `keys` (xdotool's names) on the display of `env`.
inline ::testing::AssertionResult pressKeys(const QProcessEnvironment& env, const char* keys) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    if (!xdotool.waitForFinished(kPatienceMs)) return ::testing::AssertionFailure() << "xdotool did not finish";
    return ::testing::AssertionSuccess();
}

}  // namespace dovra::test
