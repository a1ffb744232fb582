// Sunrise and sunset for any instant, place and time zone.

#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "fakes/FakePlatform.h"
#include "nightshift/SunriseSunsetService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kZones[] = {"UTC",
                                         "Europe/Helsinki",
                                         "America/Santiago",
                                         "America/Havana",
                                         "Pacific/Kiritimati",
                                         "Pacific/Pago_Pago",
                                         "Asia/Kathmandu",
                                         "Australia/Lord_Howe"};
    double numbers[3] = {};
    // The input needs 24 bytes for three doubles, plus one zone byte and one sunrise byte.
    if (size < sizeof(numbers) + 2) return 0;
    std::memcpy(numbers, data, sizeof(numbers));
    const auto [instant, latitude, longitude] = numbers;
    // The zone byte is taken modulo the eight zones, so any byte value picks one of them.
    const QTimeZone zone(kZones[data[sizeof(numbers)] % std::size(kZones)]);
    const bool isSunrise = data[sizeof(numbers) + 1] & 1;

    dovra::fuzz::ensureApplication();
    // Static, so it is built once per process and shared by every run. Each run sets the clock's
    // zone before calculating.
    static dovra::test::FakePlatform platform;
    platform.clock->setTimeZone(zone);
    const auto time =
        dovra::SunriseSunsetService::shared().calculateSunTime(instant, isSunrise, latitude, longitude);
    if (time) {
        FUZZ_CHECK(std::isfinite(*time));
        // Any time returned must be finite and lie within three days (3 * 86,400 s) of the given
        // instant.
        FUZZ_CHECK(std::fabs(*time - instant) <= 3 * 86'400.0);
    }
    return 0;
}
