# Cross-builds for 64-bit ARM Linux (arm64: a Raspberry Pi running 64-bit
# Raspberry Pi OS, say) with Debian's cross compiler, g++-aarch64-linux-gnu.
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# The target's liblo comes from KORVU_SYSROOT, from liblo-dev:arm64 when it
# is installed, or else from liblo-dev:arm64 fetched into the build tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# What runs the built tool on this machine, for its tests: Debian's qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
