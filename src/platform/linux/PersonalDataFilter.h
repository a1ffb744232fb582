#pragma once

#include <QByteArray>

#include <cstddef>

namespace dovra {

// Takes what would identify the person out of text bound for a crash report:
// the home directory becomes "~", the user name "<user>" and the host name
// "<host>" (as whole words only, so "/usr/lib" survives a user called "lib").
// The patterns are fixed when the filter is made; filtering itself allocates
// nothing and is async-signal-safe.
class PersonalDataFilter {
public:
    // The home directory ($HOME and the password entry's), the user name (the
    // password entry's, $USER, $LOGNAME) and the host name of this process.
    static PersonalDataFilter fromEnvironment();

    void addPath(const QByteArray& path);
    void addWord(const QByteArray& word, const char* replacement);

    // Hands the filtered text to write(const char*, size_t), piece by piece.
    template <typename Write>
    void filter(const char* text, std::size_t length, Write&& write) const {
        std::size_t copied = 0;
        std::size_t i = 0;
        while (i < length) {
            const Pattern* hit = match(text, length, i);
            if (!hit) {
                ++i;
                continue;
            }
            if (i > copied) write(text + copied, i - copied);
            write(hit->replacement, replacementLength(*hit));
            i += hit->length;
            copied = i;
        }
        if (length > copied) write(text + copied, length - copied);
    }

    QByteArray filtered(const QByteArray& text) const;

private:
    static constexpr int maxPatterns = 8;
    static constexpr std::size_t maxPatternLength = 256;

    struct Pattern {
        char text[maxPatternLength] = {};
        std::size_t length = 0;
        const char* replacement = "";
    };

    void add(const QByteArray& text, const char* replacement);
    const Pattern* match(const char* text, std::size_t length, std::size_t at) const;
    static std::size_t replacementLength(const Pattern& p);

    Pattern m_patterns[maxPatterns];
    int m_count = 0;
};

}  // namespace dovra
