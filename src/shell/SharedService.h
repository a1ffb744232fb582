#pragma once

#include "platform/AppContext.h"

namespace dovra {

// The shared instance of a service for a view helper, or null while no
// context is installed (a view loaded on its own, without the engine, shows
// its defaults and sends nothing).
template <typename Service>
Service* sharedService() {
    return AppContext::hasCurrent() ? &Service::shared() : nullptr;
}

}  // namespace dovra
