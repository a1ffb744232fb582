/* Preloaded into the app by the end-to-end tests: records every gamma ramp the
 * app sends and every ramp it reads, one line each, to the file named by
 * DOVRA_GAMMA_LOG, then passes the call on. Xvfb does not keep ramps reliably,
 * so the tests judge what was sent, not what the server reads back.
 *
 * With DOVRA_GAMMA_SCREEN set, that file stands in for what the screen shows,
 * across runs of the app: a ramp sent replaces it ("<size> <red...> <green...>
 * <blue...>"), and a ramp read of the same size gives it instead of what Xvfb
 * reports, as a real CRTC would keep it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <xcb/randr.h>

static void record(const char* kind, uint32_t crtc, uint16_t size, const uint16_t* red, const uint16_t* green,
                   const uint16_t* blue) {
    const char* path = getenv("DOVRA_GAMMA_LOG");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %u %u", kind, crtc, size);
    const uint16_t* channels[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (uint16_t i = 0; i < size; ++i) fprintf(f, " %u", channels[c][i]);
    fputc('\n', f);
    fclose(f);
}

/* The screen's ramp into `levels` (3 x size values); 0 when there is none of that size. */
static int read_screen(uint16_t size, uint16_t* levels) {
    const char* path = getenv("DOVRA_GAMMA_SCREEN");
    FILE* f = path ? fopen(path, "r") : NULL;
    if (!f) return 0;
    unsigned kept = 0;
    int ok = fscanf(f, "%u", &kept) == 1 && kept == size;
    for (unsigned i = 0; ok && i < 3u * size; ++i) {
        unsigned v = 0;
        ok = fscanf(f, "%u", &v) == 1 && v <= 65535;
        levels[i] = (uint16_t)v;
    }
    fclose(f);
    return ok;
}

static void write_screen(uint16_t size, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    const char* path = getenv("DOVRA_GAMMA_SCREEN");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f) return;
    fprintf(f, "%u", size);
    const uint16_t* channels[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (uint16_t i = 0; i < size; ++i) fprintf(f, " %u", channels[c][i]);
    fputc('\n', f);
    fclose(f);
}

typedef xcb_void_cookie_t (*set_fn)(xcb_connection_t*, xcb_randr_crtc_t, uint16_t, const uint16_t*,
                                    const uint16_t*, const uint16_t*);

xcb_void_cookie_t xcb_randr_set_crtc_gamma(xcb_connection_t* c, xcb_randr_crtc_t crtc, uint16_t size,
                                           const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    static set_fn next;
    if (!next) next = (set_fn)dlsym(RTLD_NEXT, "xcb_randr_set_crtc_gamma");
    record("set", crtc, size, red, green, blue);
    write_screen(size, red, green, blue);
    return next(c, crtc, size, red, green, blue);
}

xcb_void_cookie_t xcb_randr_set_crtc_gamma_checked(xcb_connection_t* c, xcb_randr_crtc_t crtc, uint16_t size,
                                                   const uint16_t* red, const uint16_t* green,
                                                   const uint16_t* blue) {
    static set_fn next;
    if (!next) next = (set_fn)dlsym(RTLD_NEXT, "xcb_randr_set_crtc_gamma_checked");
    record("set", crtc, size, red, green, blue);
    write_screen(size, red, green, blue);
    return next(c, crtc, size, red, green, blue);
}

typedef xcb_randr_get_crtc_gamma_reply_t* (*get_reply_fn)(xcb_connection_t*,
                                                          xcb_randr_get_crtc_gamma_cookie_t,
                                                          xcb_generic_error_t**);

xcb_randr_get_crtc_gamma_reply_t* xcb_randr_get_crtc_gamma_reply(xcb_connection_t* c,
                                                                 xcb_randr_get_crtc_gamma_cookie_t cookie,
                                                                 xcb_generic_error_t** e) {
    static get_reply_fn next;
    if (!next) next = (get_reply_fn)dlsym(RTLD_NEXT, "xcb_randr_get_crtc_gamma_reply");
    xcb_randr_get_crtc_gamma_reply_t* reply = next(c, cookie, e);
    if (reply && reply->size > 0) {
        uint16_t* levels = malloc(3u * reply->size * sizeof(uint16_t));
        if (levels && read_screen(reply->size, levels)) {
            uint16_t* channels[3] = {xcb_randr_get_crtc_gamma_red(reply),
                                     xcb_randr_get_crtc_gamma_green(reply),
                                     xcb_randr_get_crtc_gamma_blue(reply)};
            for (int ch = 0; ch < 3; ++ch)
                for (uint16_t i = 0; i < reply->size; ++i) channels[ch][i] = levels[ch * reply->size + i];
        }
        free(levels);
    }
    if (reply)
        record("get", 0, reply->size, xcb_randr_get_crtc_gamma_red(reply),
               xcb_randr_get_crtc_gamma_green(reply), xcb_randr_get_crtc_gamma_blue(reply));
    return reply;
}
