#pragma once

#include <QMutex>

#include <functional>
#include <map>
#include <vector>

#include "fakes/FakeEdid.h"
#include "platform/FramebufferI2C.h"

namespace dovra::test {

// Scripted framebuffers whose buses accept or refuse; records every frame.
// A display given by its numbers alone gets the EDID fakeEdid() makes of them,
// so it ties to a FakeDisplayServices display with the same numbers.
// Thread-safe: the DDC/CI worker calls it.
class FakeFramebufferI2C final : public FramebufferI2C {
public:
    struct Sent {
        QString framebuffer;
        uint32_t bus;
        uint8_t address;
        std::vector<uint8_t> bytes;
    };
    struct Script {
        Framebuffer framebuffer;
        std::optional<uint32_t> busCount = 1;
        std::vector<bool> busAccepts;  // per bus; missing entries accept
        std::vector<bool> busOpens{};  // per bus, for canOpenBus; missing entries open
    };

    std::optional<std::vector<Framebuffer>> framebuffers() override {
        QMutexLocker lock(&mutex);
        if (listUnavailable) return std::nullopt;
        std::vector<Framebuffer> out;
        for (const auto& s : scripts) {
            out.push_back(s.framebuffer);
            for (auto& d : out.back().displays)
                if (d.edid.isEmpty()) d.edid = fakeEdid(d.vendorId, d.productId, d.serialNumber);
        }
        return out;
    }
    std::optional<uint32_t> i2cBusCount(const Framebuffer& fb) override {
        QMutexLocker lock(&mutex);
        const Script* s = find(fb.name);
        return s ? s->busCount : std::nullopt;
    }
    bool send(const Framebuffer& fb, uint32_t bus, uint8_t address, std::span<const uint8_t> bytes,
              const std::atomic_bool* abandon = nullptr) override {
        // Outside the lock, so that the test can look at what was sent meanwhile.
        if (waitForBus) waitForBus(abandon);
        if (abandon && *abandon) return false;
        QMutexLocker lock(&mutex);
        sent.push_back({fb.name, bus, address, {bytes.begin(), bytes.end()}});
        const Script* s = find(fb.name);
        if (!s) return false;
        if (onSend) onSend();
        if (refuseSends > 0) {
            --refuseSends;
            return false;
        }
        return bus >= s->busAccepts.size() || s->busAccepts[bus];
    }

    bool canOpenBus(const Framebuffer& fb, uint32_t bus) override {
        QMutexLocker lock(&mutex);
        ++openProbes;
        const Script* s = find(fb.name);
        if (!s || !s->busCount || bus >= *s->busCount) return false;
        return bus >= s->busOpens.size() || s->busOpens[bus];
    }

    void add(QString name, std::vector<AttachedDisplay> displays, std::optional<uint32_t> busCount = 1,
             std::vector<bool> busAccepts = {}) {
        QMutexLocker lock(&mutex);
        scripts.push_back({{std::move(name), std::move(displays)}, busCount, std::move(busAccepts)});
    }

    std::vector<Sent> sentFrames() {
        QMutexLocker lock(&mutex);
        return sent;
    }

    QMutex mutex;
    std::vector<Script> scripts;
    bool listUnavailable = false;
    std::vector<Sent> sent;
    std::function<void()> onSend;  // runs on the worker, e.g. to simulate a slow bus
    // Runs on the worker before a frame goes out, as the wait for the bus to be free.
    std::function<void(const std::atomic_bool* abandon)> waitForBus;
    int openProbes = 0;
    // The next this many frames are refused on any bus, as by a monitor that is waking.
    int refuseSends = 0;

private:
    const Script* find(const QString& name) const {
        for (const auto& s : scripts)
            if (s.framebuffer.name == name) return &s;
        return nullptr;
    }
};

}  // namespace dovra::test
