/*
 * Joins a durable gamma-originals store with an optional session one: saves and clears go to both,
 * and loading merges the two by display key.
 */
#include "platform/linux/MirroredGammaOriginalsStore.h"

#include <set>

namespace dovra {

MirroredGammaOriginalsStore::MirroredGammaOriginalsStore(std::unique_ptr<GammaOriginalsStore> durable,
                                                         std::unique_ptr<GammaOriginalsStore> session)
    : m_durable(std::move(durable)), m_session(std::move(session)) {}

std::vector<GammaOriginalsStore::Entry> MirroredGammaOriginalsStore::load() {
    std::vector<Entry> entries = m_durable->load();
    if (!m_session) return entries;
    std::set<QString> keys;
    for (const Entry& entry : entries) keys.insert(entry.displayKey);
    // A session entry is added only when its key is new, so the durable entry wins a clash:
    // durable {A}, session {A, B} gives A from the durable store, then B.
    for (Entry& entry : m_session->load())
        if (keys.insert(entry.displayKey).second) entries.push_back(std::move(entry));
    return entries;
}

bool MirroredGammaOriginalsStore::save(const std::vector<Entry>& entries) {
    const bool durable = m_durable->save(entries);
    // The session save runs even when the durable one has already failed.
    const bool session = m_session && m_session->save(entries);
    return durable || session;
}

void MirroredGammaOriginalsStore::clear() {
    m_durable->clear();
    if (m_session) m_session->clear();
}

}  // namespace dovra
