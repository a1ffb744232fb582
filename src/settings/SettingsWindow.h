#pragma once

class QQmlEngine;
class QQuickWindow;

namespace dovra {

// Brings up the settings window: creates it on the first request, raises and
// focuses it on later ones. Closing it discards the window (the application
// keeps running); the next request builds a new one, starting at General.
void showSettingsWindow();

// The open settings window, or null.
QQuickWindow* settingsWindow();

// The engine that builds the settings window (made on first use).
QQmlEngine& settingsEngine();

}  // namespace dovra
