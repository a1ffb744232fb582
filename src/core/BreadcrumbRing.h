#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dovra {

// The last log lines of this process, kept for crash reports. Recording may
// happen on any thread; reading is async-signal-safe (no locks, no allocation),
// so a fatal-signal handler can copy the lines out. A line being overwritten
// while it is read is skipped rather than copied half-old.
class BreadcrumbRing {
public:
    static constexpr int capacity = 32;
    static constexpr int textSize = 200;

    struct Line {
        std::int64_t timeMs = 0;  // milliseconds since 1970
        std::size_t length = 0;
        char text[textSize] = {};
    };

    // The ring that logLine() feeds.
    static BreadcrumbRing& global();

    // Keeps one line (cut at textSize bytes; line breaks become spaces).
    void record(const char* text, std::size_t length, std::int64_t timeMs);

    // Calls visit(const Line&) for the kept lines, oldest first. Async-signal-safe.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        const std::uint32_t end = m_next.load(std::memory_order_acquire);
        const std::uint32_t begin = end > std::uint32_t(capacity) ? end - capacity : 0;
        for (std::uint32_t n = begin; n != end; ++n) {
            Line copy;
            if (read(n, copy)) visit(copy);
        }
    }

    void clear();

private:
    struct Slot {
        // 2n+1 while line n is being written, 2n+2 once it is complete.
        std::atomic<std::uint32_t> sequence{0};
        Line line;
    };

    bool read(std::uint32_t n, Line& out) const;

    Slot m_slots[capacity];
    std::atomic<std::uint32_t> m_next{0};
};

}  // namespace dovra
