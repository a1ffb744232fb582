#pragma once

#include <QObject>

class QSocketNotifier;

namespace dovra {

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closing) into an orderly
// quit of the event loop, so the quit step (restoring the displays) runs.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Holds the quit signals back until a QuitSignals exists: called first in
    // main, before any thread starts (threads inherit it and keep them blocked,
    // so they reach the main thread), a signal during start-up waits for the
    // handler instead of ending the process before the quit step can run.
    static void holdUntilHandled();

    // Installs the handler, then lets held and later signals through.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace dovra
