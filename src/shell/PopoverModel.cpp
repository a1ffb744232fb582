#include "shell/PopoverModel.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "display/DisplayManager.h"
#include "settings/SettingsWindow.h"
#include "shell/PopoverTexts.h"
#include "shell/SharedService.h"

namespace dovra {

PopoverModel::PopoverModel(QObject* parent)
    : QObject(parent), m_displayManager(sharedService<DisplayManager>()) {
    if (m_displayManager)
        connect(m_displayManager, &DisplayManager::displaysChanged, this, &PopoverModel::displaysChanged);
}

QVariantList PopoverModel::displays() const {
    QVariantList list;
    if (!m_displayManager) return list;
    const std::vector<Display>& displays = m_displayManager->displays();
    for (const Display& display : displays) {
        // Displays compare by id alone, so the entry also carries what the card shows:
        // a renamed display then makes a different list and its card is rebuilt.
        list.append(QVariantMap{{QStringLiteral("display"), QVariant::fromValue(display)},
                                {QStringLiteral("key"), display.persistentId()},
                                {QStringLiteral("name"), PopoverTexts::displayName(display)},
                                {QStringLiteral("badge"), PopoverTexts::badge(display)},
                                // A divider follows every card but the one of the list's last display.
                                {QStringLiteral("showsDivider"), display.id != displays.back().id}});
    }
    return list;
}

bool PopoverModel::hasDisplays() const { return m_displayManager && !m_displayManager->displays().empty(); }

QString PopoverModel::connectionStatus() const { return PopoverTexts::connectionStatus(hasDisplays()); }

QString PopoverModel::appVersionString() const {
    return PopoverTexts::appVersionString(QCoreApplication::applicationVersion());
}

void PopoverModel::openSettings() { showSettingsWindow(); }

}  // namespace dovra
