/*
 * Parses dotted release numbers into lists of whole numbers and orders two of them part by part,
 * with absent trailing parts read as zero.
 */
#include "platform/linux/VersionNumber.h"

#include <algorithm>

namespace dovra {

std::optional<VersionNumber> VersionNumber::parse(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('v')) || t.startsWith(QLatin1Char('V'))) t.remove(0, 1);
    if (t.isEmpty()) return std::nullopt;
    VersionNumber version;
    for (const QString& part : t.split(QLatin1Char('.'))) {
        // Nine digits at most keeps every part within int, since 999999999 still fits.
        if (part.isEmpty() || part.size() > 9) return std::nullopt;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        version.m_parts.append(part.toInt());
    }
    return version;
}

int VersionNumber::compare(const VersionNumber& other) const {
    const qsizetype n = std::max(m_parts.size(), other.m_parts.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Missing parts read as 0: comparing 1.2 with 1.2.0 runs to n = 3, finds 0 against 0 at
        // the end and returns 0.
        const int a = i < m_parts.size() ? m_parts[i] : 0;
        const int b = i < other.m_parts.size() ? other.m_parts[i] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

}  // namespace dovra
