#pragma once

#include <QUrl>

namespace dovra {

// Opening addresses in the user's applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

}  // namespace dovra
