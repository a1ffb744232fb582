#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace dovra {

// A dotted release number ("1.10.2") compared part by part as whole numbers;
// missing trailing parts count as 0, so 1.2 equals 1.2.0.
class VersionNumber {
public:
    // Absent unless the text is one or more dot-separated runs of decimal digits
    // (surrounding blanks and one leading "v" allowed), each part at most 9 digits.
    static std::optional<VersionNumber> parse(const QString& text);

    // Negative, zero or positive as this is older than, equal to or newer than `other`.
    int compare(const VersionNumber& other) const;

    const QList<int>& parts() const { return m_parts; }

private:
    QList<int> m_parts;
};

}  // namespace dovra
