# Points pkg-config at the target's liblo, never at this machine's own: in
# KORVU_SYSROOT when that is set, else in the build tree's sysroot when
# there is one (scripts/fetch-sysroot makes it), else where the target's
# multiarch development package installs it. Configuring fetches nothing.
set(KORVU_SYSROOT "" CACHE PATH
    "A root holding the target's liblo development files (usr/include/lo, \
usr/lib/<triplet>/pkgconfig/liblo.pc); empty: the build tree's sysroot, else the installed ones")

set(triplet ${CMAKE_LIBRARY_ARCHITECTURE})
set(liblo_sysroot ${KORVU_SYSROOT})
if(NOT liblo_sysroot AND EXISTS ${CMAKE_BINARY_DIR}/sysroot)
    set(liblo_sysroot ${CMAKE_BINARY_DIR}/sysroot)
endif()

if(liblo_sysroot)
    message(STATUS "liblo for ${CMAKE_SYSTEM_PROCESSOR} from ${liblo_sysroot}")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${liblo_sysroot})
else()
    message(STATUS "liblo for ${CMAKE_SYSTEM_PROCESSOR} from the installed ${triplet} files")
endif()
set(pc ${liblo_sysroot}/usr)
set(ENV{PKG_CONFIG_LIBDIR} ${pc}/lib/${triplet}/pkgconfig:${pc}/lib/pkgconfig:${pc}/share/pkgconfig)
