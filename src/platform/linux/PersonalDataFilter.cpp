/*
 * Builds and applies a fixed table of up to eight byte patterns with their replacements.
 * fromEnvironment gathers home paths, user names and the host name through addPath and addWord.
 * add keeps the table sorted longest first and without duplicates. filter asks match at each
 * position for the first, and so longest, pattern that stands as a whole word; filtered gathers
 * the pieces into a QByteArray.
 */
#include "platform/linux/PersonalDataFilter.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace dovra {

namespace {

// Characters that continue a user name or a host name's label ("box7" stands
// alone in "box7.lan").
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

QByteArray environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

}  // namespace

PersonalDataFilter PersonalDataFilter::fromEnvironment() {
    PersonalDataFilter filter;
    filter.addPath(environmentValue("HOME"));
    if (const passwd* entry = ::getpwuid(::getuid())) {
        filter.addPath(entry->pw_dir);
        filter.addWord(entry->pw_name, "<user>");
    }
    filter.addWord(environmentValue("USER"), "<user>");
    filter.addWord(environmentValue("LOGNAME"), "<user>");
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
    // cut short.
    if (::gethostname(host, sizeof host - 1) == 0) filter.addWord(host, "<host>");
    return filter;
}

void PersonalDataFilter::addPath(const QByteArray& path) {
    // Trailing slashes are dropped, so "/home/ann/" and "/home/ann" become one pattern.
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/')) p.chop(1);
    // "/" as home (system accounts) would turn every path into "~...".
    if (p.size() > 1) add(p, "~");
}

void PersonalDataFilter::addWord(const QByteArray& word, const char* replacement) {
    // Empty and one-character names are skipped.
    if (word.size() > 1) add(word, replacement);
}

void PersonalDataFilter::add(const QByteArray& text, const char* replacement) {
    // Text of maxPatternLength bytes or more is dropped. Identical text keeps its first
    // replacement. Once the table is full, new patterns are dropped.
    if (size_t(text.size()) >= maxPatternLength) return;
    for (int i = 0; i < m_count; ++i)
        if (m_patterns[i].length == size_t(text.size()) &&
            std::memcmp(m_patterns[i].text, text.constData(), m_patterns[i].length) == 0)
            return;
    if (m_count == maxPatterns) return;
    // Longest first, so a home directory wins over a user name inside it.
    int at = m_count;
    // Shorter entries shift one slot down. Equal lengths keep their insertion order: lengths [9,
    // 3] plus 5 give [9, 5, 3].
    while (at > 0 && m_patterns[at - 1].length < size_t(text.size())) {
        m_patterns[at] = m_patterns[at - 1];
        --at;
    }
    Pattern& p = m_patterns[at];
    std::memset(p.text, 0, sizeof p.text);
    std::memcpy(p.text, text.constData(), size_t(text.size()));
    p.length = size_t(text.size());
    p.replacement = replacement;
    ++m_count;
}

const PersonalDataFilter::Pattern* PersonalDataFilter::match(const char* text, std::size_t length,
                                                             std::size_t at) const {
    // A match may not start inside a name unless it starts with '/', so a path still matches right
    // after a letter.
    if (at > 0 && isNameCharacter(text[at - 1]) && text[at] != '/') return nullptr;
    for (int i = 0; i < m_count; ++i) {
        const Pattern& p = m_patterns[i];
        if (p.length > length - at || std::memcmp(text + at, p.text, p.length) != 0) continue;
        const std::size_t end = at + p.length;
        // The match must also end at a boundary: "/home/ann" is not replaced inside "/home/anna".
        if (end < length && isNameCharacter(text[end])) continue;
        return &p;
    }
    return nullptr;
}

std::size_t PersonalDataFilter::replacementLength(const Pattern& p) { return std::strlen(p.replacement); }

QByteArray PersonalDataFilter::filtered(const QByteArray& text) const {
    QByteArray out;
    filter(text.constData(), size_t(text.size()),
           [&out](const char* piece, std::size_t n) { out.append(piece, qsizetype(n)); });
    return out;
}

}  // namespace dovra
