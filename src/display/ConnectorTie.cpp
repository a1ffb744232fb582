/*
 * Decides which DRM connector, among the listed framebuffers, carries a display's EDID, and says
 * why when none can be chosen. find keeps every framebuffer with a display whose EDID equals the
 * given one byte for byte. It settles a tie by the single holder, or else by the single holder
 * whose connector name matches the window system's output name through namesConnector. Otherwise
 * it reports ambiguity and keeps every holder as a contender. explanation turns any outcome except
 * tied into one log line.
 */
#include "display/ConnectorTie.h"

#include <QRegularExpression>

#include <algorithm>

namespace dovra {

namespace {

// "DP-1" of "card0-DP-1"; the name itself when it has no card prefix.
QString connectorPart(const QString& framebufferName) {
    // Only a leading "card<digits>-" is stripped, so "card12-DP-3" gives "DP-3"; a name without
    // that prefix is compared whole.
    static const QRegularExpression card(QStringLiteral("^card[0-9]+-"));
    const auto match = card.match(framebufferName);
    return match.hasMatch() ? framebufferName.mid(match.capturedLength()) : framebufferName;
}

}  // namespace

bool ConnectorTie::namesConnector(const QString& outputName, const QString& framebufferName) {
    // An empty output name never matches, so several holders with no output name always end as
    // ambiguous.
    if (outputName.isEmpty()) return false;
    const QString connector = connectorPart(framebufferName);
    if (connector == outputName) return true;
    // The X modesetting driver calls HDMI type A connectors plain "HDMI".
    static const QLatin1StringView hdmiA("HDMI-A-");
    // For example "card0-HDMI-A-1" gives "HDMI-A-1", rewritten as "HDMI-1" to match that output
    // name; other HDMI letters are not rewritten.
    return connector.startsWith(hdmiA) && QStringLiteral("HDMI-") + connector.mid(hdmiA.size()) == outputName;
}

ConnectorTie ConnectorTie::find(const QByteArray& edid, const QString& outputName,
                                const std::vector<FramebufferI2C::Framebuffer>& framebuffers) {
    ConnectorTie tie;
    // Checked first because an empty EDID would otherwise equal the empty EDID of any display that
    // has none.
    if (edid.isEmpty()) {
        tie.m_outcome = Outcome::noEdid;
        return tie;
    }
    std::vector<size_t> holders;
    for (size_t i = 0; i < framebuffers.size(); ++i) {
        const auto& displays = framebuffers[i].displays;
        // A framebuffer with several matching displays is still pushed once, since any_of stops at
        // the first.
        if (std::any_of(displays.begin(), displays.end(), [&](const auto& d) { return d.edid == edid; }))
            holders.push_back(i);
    }
    if (holders.empty()) {
        tie.m_outcome = Outcome::noConnector;
        return tie;
    }
    // One holder ties even when its name does not match the output name.
    if (holders.size() == 1) {
        tie.m_outcome = Outcome::tied;
        tie.m_index = holders.front();
        return tie;
    }
    std::vector<size_t> named;
    for (size_t i : holders)
        if (namesConnector(outputName, framebuffers[i].name)) named.push_back(i);
    if (named.size() == 1) {
        tie.m_outcome = Outcome::tied;
        tie.m_index = named.front();
        return tie;
    }
    tie.m_outcome = Outcome::ambiguous;
    // The contenders are all holders, not only the named ones, so the log lists every connector
    // that could be the display.
    for (size_t i : holders) tie.m_contenders.append(framebuffers[i].name);
    return tie;
}

QString ConnectorTie::explanation(const QString& displayLabel) const {
    const QString prefix = QStringLiteral("DDC/CI: not writing to display %1: ").arg(displayLabel);
    const QString suffix = QStringLiteral("; dimming it in software instead.");
    switch (m_outcome) {
        case Outcome::tied: return {};
        case Outcome::noEdid:
            return prefix + QStringLiteral("its EDID cannot be read, so its connector is unknown") + suffix;
        case Outcome::noConnector: return prefix + QStringLiteral("no DRM connector holds its EDID") + suffix;
        case Outcome::ambiguous:
            return prefix +
                   QStringLiteral(
                       "the connectors %1 hold the same EDID and its output name does not tell them apart")
                       .arg(m_contenders.join(QStringLiteral(", "))) +
                   suffix;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace dovra
