#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// What the preloaded recorder (gamma_shim.c) wrote: one line per ramp sent
// ("set") or read ("get").

namespace dovra::test {

struct Ramp {
    QString kind;
    std::vector<uint16_t> values;  // red, green then blue
};

inline std::vector<Ramp> readRamps(const QString& path) {
    std::vector<Ramp> ramps;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ramps;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // The app may be writing the last line still: only whole lines count.
        if (!line.endsWith('\n')) break;
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 3) continue;
        Ramp ramp{QString::fromLatin1(fields[0]), {}};
        for (qsizetype i = 3; i < fields.size(); ++i) ramp.values.push_back(uint16_t(fields[i].toUInt()));
        ramps.push_back(std::move(ramp));
    }
    return ramps;
}

// The ramps recorded after the first `from`.
inline std::vector<Ramp> readRampsFrom(const QString& path, size_t from) {
    std::vector<Ramp> ramps = readRamps(path);
    ramps.erase(ramps.begin(), ramps.begin() + long(std::min(from, ramps.size())));
    return ramps;
}

// The last ramp sent; empty when none was.
inline std::vector<uint16_t> lastSet(const std::vector<Ramp>& ramps) {
    const auto it = std::find_if(ramps.rbegin(), ramps.rend(), [](const Ramp& r) { return r.kind == "set"; });
    return it != ramps.rend() ? it->values : std::vector<uint16_t>();
}

// A calibration of 256 levels per channel, red, green then blue: each channel
// the power curve of its exponent, so that channels differ.
inline std::vector<uint16_t> calibration(double red, double green, double blue) {
    std::vector<uint16_t> ramp;
    for (double exponent : {red, green, blue})
        for (int i = 0; i < 256; ++i)
            ramp.push_back(uint16_t(std::lround(std::pow(i / 255.0, exponent) * 64000)));
    return ramp;
}

inline size_t countSets(const std::vector<Ramp>& ramps) {
    return size_t(std::count_if(ramps.begin(), ramps.end(), [](const Ramp& r) { return r.kind == "set"; }));
}

}  // namespace dovra::test
