# Cross-builds the portable binary with Debian's cross toolchain for LOMARS_CROSS_ARCH (as `uname -m`
# names it, such as aarch64: crossbuild-essential-arm64), against the libraries that
# scripts/portable-sysroot unpacked into LOMARS_SYSROOT. The C library and its headers are the cross
# toolchain's own, so the sysroot is searched beside it, not instead of it.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux-gnu.cmake -DLOMARS_CROSS_ARCH=aarch64
#              -DLOMARS_SYSROOT=build/portable/aarch64/sysroot ...    (`make portable ARCH=...` does)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOMARS_CROSS_ARCH LOMARS_SYSROOT)
if(NOT LOMARS_CROSS_ARCH OR NOT LOMARS_SYSROOT)
  message(FATAL_ERROR "cross-linux-gnu.cmake needs LOMARS_CROSS_ARCH and LOMARS_SYSROOT")
endif()
set(triplet ${LOMARS_CROSS_ARCH}-linux-gnu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LOMARS_CROSS_ARCH})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

set(CMAKE_FIND_ROOT_PATH ${LOMARS_SYSROOT} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config drops /usr/include as the compiler's own, which the sysroot's is not.
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${LOMARS_SYSROOT}/usr/include -isystem ${LOMARS_SYSROOT}/usr/include/${triplet}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${LOMARS_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${LOMARS_SYSROOT}/usr/lib/${triplet}/pkgconfig:${LOMARS_SYSROOT}/usr/share/pkgconfig")
