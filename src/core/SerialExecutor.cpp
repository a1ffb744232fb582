#include "core/SerialExecutor.h"

#include <QThread>

namespace dovra {

SerialExecutor::SerialExecutor(const QString& label) : m_label(label) {
    // A pool of one thread runs its queue in submission order.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(label);
    m_pool.start([label] { QThread::currentThread()->setObjectName(label); });
}

SerialExecutor::~SerialExecutor() { m_pool.waitForDone(); }

void SerialExecutor::waitForDone() { m_pool.waitForDone(); }

}  // namespace dovra
