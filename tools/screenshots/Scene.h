#pragma once

#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

namespace dovra::screenshots {

// What a scene gets: where to write and a few helpers. Each scene runs with a
// fresh fake platform installed as the current context.
class Shot {
public:
    explicit Shot(QDir folder) : m_folder(std::move(folder)) {}

    // Writes `image` as <name>.png into the output folder and prints its path.
    bool save(const QImage& image, const QString& name);
    // What the X server shows in `rect` (device-independent), as a screen grab.
    QImage grabScreen(const QRect& rect);
    // Runs the event loop for `ms` milliseconds (windows map and paint).
    static void settle(int ms = 250);
    // Runs the event loop until `done` holds, at most `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

private:
    QDir m_folder;
};

struct Scene {
    QString name;
    std::function<bool(Shot&)> run;
};

std::vector<Scene>& sceneRegistry();

// Registers a scene at start-up: `static const SceneRegistration r{"name", fn};`
struct SceneRegistration {
    SceneRegistration(const QString& name, std::function<bool(Shot&)> run) {
        sceneRegistry().push_back({name, std::move(run)});
    }
};

}  // namespace dovra::screenshots
