/*
 * Drives the test Xvfb server's RandR state from a connection of its own, apart from the
 * connection of the code under test. The constructor connects once, announces RandR 1.5 and
 * records the first output with its CRTC, mode and rotation. The later calls all work on those
 * recorded ids: they set or delete output properties, switch the CRTC off and on, resize the
 * screen, set the primary output or read the CRTC's red gamma channel. Every reply and error
 * buffer is released with std::free once its fields are read.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/Xvfb.h"

namespace dovra::test {

// The bytes of one of the EDID fixtures; empty when it is missing.
inline QByteArray fixtureEdid(const char* name) {
    QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/edid/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Xvfb starts over whenever its last client leaves and refuses connections
// while it does; a connection held until the program ends keeps it up, so that
// the RandR state each test sets stays put until the test resets it.
inline xcb_connection_t* connectToTestServer() {
    // Retries every 10 ms for up to 3 seconds while Xvfb refuses connections; once the deadline
    // passes, the failed connection is returned as it is.
    QDeadlineTimer deadline(3000);
    for (;;) {
        int screen = 0;
        xcb_connection_t* c = xcb_connect(xvfbDisplay().constData(), &screen);
        if (!xcb_connection_has_error(c) || deadline.hasExpired()) return c;
        xcb_disconnect(c);
        QThread::msleep(10);
    }
}

// Changes the test server's RandR state the way another client (a settings
// tool, a hot-plug) would, on a connection of its own.
class RandrServerControl {
public:
    RandrServerControl() {
        // Function-local static: it is opened on the first construction and never disconnected, so
        // Xvfb keeps its state between tests.
        static xcb_connection_t* const keeper = connectToTestServer();
        (void)keeper;
        m_c = connectToTestServer();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // The reply is only freed; the request tells the server which RandR version this client
        // speaks.
        std::free(xcb_randr_query_version_reply(m_c, xcb_randr_query_version(m_c, 1, 5), nullptr));
        auto* resources = xcb_randr_get_screen_resources_current_reply(
            m_c, xcb_randr_get_screen_resources_current(m_c, m_root), nullptr);
        // With no resources or no outputs, output() and crtc() stay XCB_NONE, which the test
        // fixtures assert against.
        if (resources && xcb_randr_get_screen_resources_current_outputs_length(resources) > 0) {
            m_output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
            auto* info =
                xcb_randr_get_output_info_reply(m_c, xcb_randr_get_output_info(m_c, m_output, 0), nullptr);
            // An output without a CRTC leaves m_crtc XCB_NONE; the CRTC query below then fails and
            // mode and rotation keep their defaults.
            m_crtc = info ? info->crtc : XCB_NONE;
            std::free(info);
            auto* crtc = xcb_randr_get_crtc_info_reply(m_c, xcb_randr_get_crtc_info(m_c, m_crtc, 0), nullptr);
            if (crtc) {
                m_mode = crtc->mode;
                m_rotation = crtc->rotation;
            }
            std::free(crtc);
        }
        std::free(resources);
    }
    ~RandrServerControl() { xcb_disconnect(m_c); }

    RandrServerControl(const RandrServerControl&) = delete;
    RandrServerControl& operator=(const RandrServerControl&) = delete;

    xcb_connection_t* connection() const { return m_c; }
    // The server's only output and the CRTC that drove it at start.
    xcb_randr_output_t output() const { return m_output; }
    xcb_randr_crtc_t crtc() const { return m_crtc; }

    xcb_atom_t atom(const char* name) const {
        auto* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    bool setProperty(const char* name, xcb_atom_t type, uint8_t format, const void* data, uint32_t count) {
        return check(xcb_randr_change_output_property_checked(m_c, m_output, atom(name), type, format,
                                                              XCB_PROP_MODE_REPLACE, count, data));
    }
    bool setEdid(const QByteArray& bytes) {
        return setProperty("EDID", XCB_ATOM_INTEGER, 8, bytes.constData(), uint32_t(bytes.size()));
    }
    bool setConnectorType(const char* value) {
        const xcb_atom_t a = atom(value);
        // The property holds one 32-bit atom whose name is the connector type.
        return setProperty("ConnectorType", XCB_ATOM_ATOM, 32, &a, 1);
    }
    void deleteProperty(const char* name) {
        check(xcb_randr_delete_output_property_checked(m_c, m_output, atom(name)));
    }

    bool setCrtcEnabled(bool enabled) {
        auto* resources = xcb_randr_get_screen_resources_current_reply(
            m_c, xcb_randr_get_screen_resources_current(m_c, m_root), nullptr);
        if (!resources) return false;
        // Fresh resources supply the current config timestamp, which the server checks before it
        // accepts the change. Disabling sends mode XCB_NONE and no outputs. Enabling puts m_output
        // back at 0,0 with the mode and rotation recorded at construction.
        auto* reply = xcb_randr_set_crtc_config_reply(
            m_c,
            xcb_randr_set_crtc_config(m_c, m_crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0,
                                      enabled ? m_mode : XCB_NONE, m_rotation, enabled ? 1 : 0, &m_output),
            nullptr);
        const bool ok = reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        std::free(reply);
        std::free(resources);
        return ok;
    }
    // Allowed only while no CRTC scans out beyond the new size.
    bool setScreenSize(uint16_t width, uint16_t height) {
        // The physical size in millimetres is a quarter of the pixel size, for example 1024x768
        // pixels gives 256x192 mm.
        return check(xcb_randr_set_screen_size_checked(m_c, m_root, width, height, width / 4, height / 4));
    }
    bool setPrimary(xcb_randr_output_t output) {
        return check(xcb_randr_set_output_primary_checked(m_c, m_root, output));
    }

    std::vector<uint16_t> gammaRed() {
        // Always reads the CRTC recorded at construction. The vector has the CRTC's gamma size,
        // and is empty when the request fails.
        auto* reply = xcb_randr_get_crtc_gamma_reply(m_c, xcb_randr_get_crtc_gamma(m_c, m_crtc), nullptr);
        std::vector<uint16_t> red;
        if (reply)
            red.assign(xcb_randr_get_crtc_gamma_red(reply),
                       xcb_randr_get_crtc_gamma_red(reply) + reply->size);
        std::free(reply);
        return red;
    }

private:
    bool check(xcb_void_cookie_t cookie) {
        // Blocks until the server has handled the checked request, so a true result means the
        // change has been applied.
        xcb_generic_error_t* error = xcb_request_check(m_c, cookie);
        std::free(error);
        return error == nullptr;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_randr_output_t m_output = XCB_NONE;
    xcb_randr_crtc_t m_crtc = XCB_NONE;
    xcb_randr_mode_t m_mode = XCB_NONE;
    uint16_t m_rotation = XCB_RANDR_ROTATION_ROTATE_0;
};

}  // namespace dovra::test
