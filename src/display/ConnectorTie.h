#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/FramebufferI2C.h"

namespace dovra {

// Which framebuffer (DRM connector) drives a display, or why that cannot be
// told. The tie needs the display's whole EDID on exactly one connector; where
// several connectors hold that EDID (two monitors of one model often share even
// the serial), the one named like the display's output. Numbers alone never
// tie, and there is no guess: a DDC/CI write through the wrong connector
// changes another monitor and hides the failure that would dim the right one.
class ConnectorTie {
public:
    enum class Outcome {
        tied,
        noEdid,       // the display's EDID cannot be read
        noConnector,  // no connector holds its EDID
        ambiguous,    // several connectors hold it and the output name picks none or several
    };

    static ConnectorTie find(const QByteArray& edid, const QString& outputName,
                             const std::vector<FramebufferI2C::Framebuffer>& framebuffers);

    // Whether the window system's output name (modesetting's "DP-1", "HDMI-1")
    // is the DRM connector's name ("card0-DP-1", "card0-HDMI-A-1").
    static bool namesConnector(const QString& outputName, const QString& framebufferName);

    Outcome outcome() const { return m_outcome; }
    // Into the list given to find(); set only when tied.
    std::optional<size_t> index() const { return m_index; }
    // The connectors that hold the display's EDID, when ambiguous.
    const QStringList& contenders() const { return m_contenders; }
    // One line on why there is no tie, naming the display by `displayLabel`; empty when tied.
    QString explanation(const QString& displayLabel) const;

private:
    Outcome m_outcome = Outcome::noConnector;
    std::optional<size_t> m_index;
    QStringList m_contenders;
};

}  // namespace dovra
