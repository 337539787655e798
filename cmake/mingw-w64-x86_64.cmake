# Cross-builds for Windows x86_64 with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the posix
# threads flavour, whose libstdc++ has std::thread and std::mutex through winpthreads). Everything is
# linked statically (libstdc++, libgcc, winpthreads, and the static libcurl of scripts/windows-curl
# named by LOMARS_WINDOWS_CURL), so the .exe needs no DLL beyond Windows' own.
# Programs and tests built with it run under wine through scripts/wine-run (CMAKE_CROSSCOMPILING_EMULATOR,
# so add_test and try_run need nothing more).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#              -DLOMARS_WINDOWS_CURL=build/windows/curl ...
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOMARS_WINDOWS_CURL)
set(triplet x86_64-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-gcc-ar-posix)
set(CMAKE_RANLIB ${triplet}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${LOMARS_WINDOWS_CURL})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: a DLL import library found first would make the .exe need that DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# -static takes winpthreads' archive too; the curl headers declare nothing dllimport with
# CURL_STATICLIB. Unicode Windows API by default (the W functions) with UNICODE; _WIN32_WINNT 0x0A00
# makes Windows 10's declarations visible, as the oldest Windows the tool is built for.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_C_FLAGS_INIT "-DCURL_STATICLIB -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-DCURL_STATICLIB -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
