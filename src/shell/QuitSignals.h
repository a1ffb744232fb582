#pragma once

#include <QObject>

class QSocketNotifier;

namespace dovra {

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closing) into an orderly
// quit of the event loop, so the quit step (restoring the displays) runs.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace dovra
