/*
 * Exposes the display manager's list to the Displays tab and runs the rename flow. Rows are
 * rebuilt on each read and keyed by the decimal display id. The manager's displaysChanged is
 * forwarded so that both the list and the count are read again. A rename runs beginRename, then
 * edits through customName, then ends with saveRename or cancelRename. editingDisplayId is
 * non-empty only between those calls.
 */
#include "settings/DisplaysSettingsModel.h"

#include <QVariantMap>

#include "core/Async.h"
#include "display/DisplayManager.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "settings/SettingsFormat.h"

namespace dovra {

DisplaysSettingsModel::DisplaysSettingsModel(QObject* parent) : QObject(parent) {
    connect(&DisplayManager::shared(), &DisplayManager::displaysChanged, this,
            &DisplaysSettingsModel::displaysChanged);
}

QVariantList DisplaysSettingsModel::displays() const {
    // The main display's id is fetched once per read and compared against every row.
    const DisplayId mainId = AppContext::current().platform().displayServices->mainDisplayId();
    QVariantList list;
    for (const Display& d : DisplayManager::shared().displays()) {
        QVariantMap row;
        // The id is stored as decimal text, the same form beginRename compares against.
        row[QStringLiteral("id")] = QString::number(d.id);
        row[QStringLiteral("name")] = d.customName.value_or(d.modelName);
        row[QStringLiteral("modelName")] = d.modelName;
        row[QStringLiteral("isPrimary")] = d.id == mainId;
        row[QStringLiteral("badge")] = SettingsFormat::controlPathBadge(d.isBuiltIn, d.supportsDDC);
        list.append(row);
    }
    return list;
}

QString DisplaysSettingsModel::countText() const {
    return SettingsFormat::displayCountText(int(DisplayManager::shared().displays().size()));
}

void DisplaysSettingsModel::setCustomName(const QString& name) {
    if (name == m_customName) return;
    m_customName = name;
    emit customNameChanged();
}

void DisplaysSettingsModel::setEditingDisplayId(const QString& id) {
    if (id == m_editingDisplayId) return;
    m_editingDisplayId = id;
    emit editingDisplayIdChanged();
}

void DisplaysSettingsModel::beginRename(const QString& displayId) {
    for (const Display& d : DisplayManager::shared().displays()) {
        // If no display matches, nothing changes, so a stale id leaves any rename state as it was.
        if (QString::number(d.id) != displayId) continue;
        // The name is set before the id, so the field already holds the name when
        // editingDisplayIdChanged fires.
        setCustomName(d.customName.value_or(QString()));
        setEditingDisplayId(displayId);
        return;
    }
}

void DisplaysSettingsModel::cancelRename() { setEditingDisplayId(QString()); }

void DisplaysSettingsModel::saveRename() {
    // With no rename under way, the call only clears the editing id.
    if (!m_editingDisplayId.isEmpty()) {
        const std::optional<QString> name =
            m_customName.isEmpty() ? std::nullopt : std::optional<QString>(m_customName);
        SettingsManager::shared().saveCustomName(name, m_editingDisplayId);
        // The new name reaches the list only after the refresh runs and the manager emits
        // displaysChanged.
        refreshDisplays();
    }
    setEditingDisplayId(QString());
}

void DisplaysSettingsModel::refreshDisplays() {
    // The refresh coroutine is passed to spawn, so this returns without awaiting it.
    spawn([]() -> QCoro::Task<> { co_await DisplayManager::shared().refreshDisplays(); });
}

}  // namespace dovra
