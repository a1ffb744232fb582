#pragma once

#include <QByteArray>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace dovra {

// Whether the desktop lets windows animate. KDE keeps it in kdeglobals ([KDE]
// AnimationDurationFactor, 0 turns animations off); GNOME and the desktops
// that share its settings keep it in org.gnome.desktop.interface
// enable-animations, read here through the desktop portal. Neither read
// blocks: the file is opened without waiting and bounded in size, the portal
// is asked asynchronously (and never started for this) and its changes are
// followed. Animations are on until a setting says otherwise.
class DesktopAnimations : public QObject {
    Q_OBJECT
public:
    // `desktop` is $XDG_CURRENT_DESKTOP; `kdeglobals` the file to read under KDE.
    DesktopAnimations(const QString& desktop, QString kdeglobals, QObject* parent = nullptr);
    // For the running session.
    static DesktopAnimations* forSession(QObject* parent);

    // Reads kdeglobals again under KDE, so a change there counts at the next look.
    bool enabled();

    // What a kdeglobals text says: absent when it sets no duration factor.
    static std::optional<bool> kdeAnimationsEnabled(const QByteArray& kdeglobals);
    // The contents of a regular file of at most `maxBytes`, read without
    // waiting on a FIFO or device; empty otherwise.
    static QByteArray readSmallRegularFile(const QString& path, qint64 maxBytes);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void askPortal();

    bool m_kde = false;
    QString m_kdeglobals;
    bool m_gnomeEnabled = true;
};

}  // namespace dovra
