# Cross-builds for 64-bit ARM Linux (arm64: a Raspberry Pi running 64-bit
# Raspberry Pi OS, say) with Debian's cross compiler, g++-aarch64-linux-gnu.
#   scripts/fetch-sysroot arm64 build-arm64/sysroot
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# The target's liblo, and the service's libudev and alsa, come from
# KORVU_SYSROOT, from the build tree's sysroot, or from their arm64
# development packages where those are installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# What runs the built tool on this machine, for its tests: Debian's qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# Debian's name for the target, which labels the package.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
