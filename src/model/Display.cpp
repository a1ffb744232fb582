/*
 * For vendor "V", model "M", no serial number and id 7, the key is "V-M-7".
 */
#include "model/Display.h"

namespace dovra {

QString Display::persistentId() const {
    const QString last = serialNumber && !serialNumber->isEmpty() ? *serialNumber : QString::number(id);
    return vendorName + QLatin1Char('-') + modelName + QLatin1Char('-') + last;
}

}  // namespace dovra
