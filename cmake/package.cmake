# The Debian package: cpack packs the install, as Debian ships it.
#   (cd build && cpack -G DEB)
set(CPACK_PACKAGE_NAME korvu-scene)
set(KORVU_MAINTAINER "The korvu-scene developers <korvu-scene@example.org>" CACHE STRING
    "The package's Maintainer, as Name <address>")
set(CPACK_PACKAGE_CONTACT ${KORVU_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION "korvu-scene tells the korvu application running on the same machine to
switch to one of its scenes, numbered 1 to ${KORVU_SCENE_COUNT}, by sending it one Open Sound
Control message over UDP. It is made to be bound to hotkeys, cue lists and
scripts: it is silent when the message went out and says why, with exit
status 1, when it did not. korvu-scene-keys binds the show's scenes to
keys of the desktop that runs, and takes them out again.")
# The service, where it is built: dpkg keeps the performer's changes to its
# configuration, and installs its units disabled. The package never enables
# nor starts it; an upgrade restarts the system service where it runs, so
# that the new version serves, and a removal stops it, the system one and
# each user's. Where systemd does not run, or dpkg installs into another
# root, none of it.
if(TARGET korvu-scene-triggers)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "
korvu-scene-triggers, a service, selects the scenes from USB foot pedals,
keypads and MIDI controllers; its systemd units are installed disabled.")
    set(debian ${CMAKE_CURRENT_BINARY_DIR}/debian)
    file(CONFIGURE OUTPUT ${debian}/conffiles CONTENT "/etc/korvu-scene/triggers.conf\n")
    set(systemd_runs "[ -z \"\${DPKG_ROOT:-}\" ] && [ -d /run/systemd/system ]")
    file(CONFIGURE OUTPUT ${debian}/postinst @ONLY CONTENT "#!/bin/sh
set -e
if [ \"$1\" = configure ] && [ -n \"$2\" ] && @systemd_runs@; then
    systemctl --system daemon-reload >/dev/null || true
    deb-systemd-invoke try-restart korvu-scene-triggers.service >/dev/null || true
fi
")
    file(CONFIGURE OUTPUT ${debian}/prerm @ONLY CONTENT "#!/bin/sh
set -e
if [ \"$1\" = remove ] && @systemd_runs@; then
    deb-systemd-invoke stop korvu-scene-triggers.service >/dev/null || true
    deb-systemd-invoke --user stop korvu-scene-triggers.service >/dev/null || true
fi
")
    file(CONFIGURE OUTPUT ${debian}/postrm @ONLY CONTENT "#!/bin/sh
set -e
if [ \"$1\" = remove ] && @systemd_runs@; then
    systemctl --system daemon-reload >/dev/null || true
fi
")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian}/conffiles ${debian}/postinst ${debian}/prerm
        ${debian}/postrm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What korvu-scene-keys's keys show a scene that reached nobody with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libnotify-bin)

# cpack labels a package with this machine's architecture. A cross build's
# is the target's: named by its toolchain file or -D on the command line,
# else Debian's name for the compiler's triplet where dpkg-architecture can
# tell it.
if(CMAKE_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    find_program(KORVU_DPKG_ARCHITECTURE dpkg-architecture)
    mark_as_advanced(KORVU_DPKG_ARCHITECTURE)
    if(KORVU_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
        execute_process(COMMAND ${KORVU_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH
            -t ${CMAKE_LIBRARY_ARCHITECTURE}
            OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
    endif()
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        message(WARNING "a package of this cross build would bear this machine's architecture: \
name the target's with -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=ARCH")
    endif()
endif()

# The staged tree made as Debian ships one, just before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-tree.cmake)
set(CPACK_KORVU_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_KORVU_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KORVU_LICENSEDIR ${KORVU_LICENSEDIR})
include(CPack)
