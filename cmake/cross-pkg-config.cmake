# Points pkg-config at the target's libraries, never at this machine's own:
# liblo, and the service's libudev and alsa. What the packager set comes
# first: a PKG_CONFIG_LIBDIR of their own is taken as it is; else the root
# that holds the target's libraries is KORVU_SYSROOT, the environment's
# PKG_CONFIG_SYSROOT_DIR or the toolchain's CMAKE_SYSROOT, else the build
# tree's sysroot (scripts/fetch-sysroot makes it). Without a root, the
# target's multiarch development packages serve, where CMake knows the
# target's triplet; where it does not, configuring stops. Configuring
# fetches nothing.
set(KORVU_SYSROOT "" CACHE PATH
    "A root holding the target's liblo development files (usr/include/lo, \
usr/lib/<triplet>/pkgconfig/liblo.pc), and libudev's and alsa's for the service; empty: the build \
tree's sysroot, else the installed ones")

set(triplet ${CMAKE_LIBRARY_ARCHITECTURE})
set(liblo_sysroot ${KORVU_SYSROOT})
foreach(root "$ENV{PKG_CONFIG_SYSROOT_DIR}" "${CMAKE_SYSROOT}")
    if(NOT liblo_sysroot AND root)
        set(liblo_sysroot ${root})
    endif()
endforeach()
if(NOT liblo_sysroot AND EXISTS ${PROJECT_BINARY_DIR}/sysroot)
    set(liblo_sysroot ${PROJECT_BINARY_DIR}/sysroot)
endif()

if(DEFINED ENV{PKG_CONFIG_LIBDIR})
    message(STATUS "liblo for ${CMAKE_SYSTEM_PROCESSOR} where PKG_CONFIG_LIBDIR points: \
$ENV{PKG_CONFIG_LIBDIR}")
elseif(liblo_sysroot)
    message(STATUS "liblo for ${CMAKE_SYSTEM_PROCESSOR} from ${liblo_sysroot}")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${liblo_sysroot})
    set(pc ${liblo_sysroot}/usr)
    set(ENV{PKG_CONFIG_LIBDIR} ${pc}/lib/pkgconfig:${pc}/share/pkgconfig)
    if(triplet)
        set(ENV{PKG_CONFIG_LIBDIR} ${pc}/lib/${triplet}/pkgconfig:$ENV{PKG_CONFIG_LIBDIR})
    endif()
elseif(triplet)
    message(STATUS "liblo for ${CMAKE_SYSTEM_PROCESSOR} from the installed ${triplet} files")
    set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig)
else()
    message(FATAL_ERROR "cannot tell where liblo for ${CMAKE_SYSTEM_PROCESSOR} is: name a root \
holding it with -DKORVU_SYSROOT=DIR or the toolchain's CMAKE_SYSROOT, or its pkg-config directory \
with PKG_CONFIG_LIBDIR")
endif()
