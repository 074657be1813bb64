/* Presses keys in KWin's Wayland session through its fake input protocol,
 * org_kde_kwin_fake_input, which KWin offers only to a client that a
 * desktop file's X-KDE-Wayland-Interfaces allows: wtype's virtual keyboard
 * is one KWin does not offer. Usage: fake-input CODE...: Linux key codes,
 * pressed in order and released in the reverse order. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;

static void announced(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version)
{
    (void)data;
    /* Keys came in version 4. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void withdrawn(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {announced, withdrawn};

/* Says on stderr why it stops, the text around WHAT, with fputs: clang-tidy
 * 19 reads fprintf as unbounded, where it would have C11's fprintf_s, which
 * glibc has not. */
static void say(const char *before, const char *what, const char *after)
{
    fputs(before, stderr);
    fputs(what, stderr);
    fputs(after, stderr);
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 9) {
        fputs("usage: fake-input CODE...\n", stderr);
        return 2;
    }
    uint32_t codes[8];
    for (int i = 1; i < argc; i++) {
        char *end;
        long code = strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || code < 1 || code > 767) {
            say("fake-input: '", argv[i], "' is not a key code\n");
            return 2;
        }
        codes[i - 1] = (uint32_t)code;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        const char *named = getenv("WAYLAND_DISPLAY");
        say("fake-input: no Wayland display (WAYLAND_DISPLAY is '", named ? named : "", "')\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fputs("fake-input: the compositor offers no org_kde_kwin_fake_input of version 4 to this"
              " client\n",
              stderr);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "korvu-scene tests", "presses the keys under test");
    for (int i = 0; i < argc - 1; i++) {
        org_kde_kwin_fake_input_keyboard_key(fake, codes[i], 1);
        wl_display_roundtrip(display);
    }
    for (int i = argc - 2; i >= 0; i--) {
        org_kde_kwin_fake_input_keyboard_key(fake, codes[i], 0);
        wl_display_roundtrip(display);
    }
    int failed = wl_display_roundtrip(display) < 0;
    wl_display_disconnect(display);
    return failed;
}
