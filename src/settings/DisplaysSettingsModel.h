#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// The Displays tab: the display manager's list with the main display and each
// display's control path marked, the rename in progress, and refresh.
class DisplaysSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per display: id (decimal text), name, modelName, isPrimary, badge.
    Q_PROPERTY(QVariantList displays READ displays NOTIFY displaysChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY displaysChanged)
    // The decimal id of the display being renamed; empty when none is.
    Q_PROPERTY(QString editingDisplayId READ editingDisplayId NOTIFY editingDisplayIdChanged)
    Q_PROPERTY(QString customName READ customName WRITE setCustomName NOTIFY customNameChanged)
public:
    explicit DisplaysSettingsModel(QObject* parent = nullptr);

    QVariantList displays() const;
    QString countText() const;
    QString editingDisplayId() const { return m_editingDisplayId; }
    QString customName() const { return m_customName; }
    void setCustomName(const QString& name);

    // Starts renaming: the field holds the display's custom name, else nothing.
    Q_INVOKABLE void beginRename(const QString& displayId);
    Q_INVOKABLE void cancelRename();
    // Stores the typed name as it stands (an empty one removes the custom name),
    // refreshes the list and ends the rename.
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void refreshDisplays();

signals:
    void displaysChanged();
    void editingDisplayIdChanged();
    void customNameChanged();

private:
    void setEditingDisplayId(const QString& id);

    QString m_editingDisplayId;
    QString m_customName;
};

}  // namespace dovra
