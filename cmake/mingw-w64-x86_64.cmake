# Cross-building for 64-bit Windows on Debian with MinGW-w64
# (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZM_BUILD_GUI=OFF
#
# scripts/windows-test does this and runs the tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZM_MINGW_TARGET x86_64-w64-mingw32)
# The POSIX thread model gives std::thread and std::mutex, which the tests
# (GoogleTest among them) need; the programs do not depend on it at run
# time because everything is linked statically.
set(CMAKE_C_COMPILER ${ZM_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZM_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZM_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZM_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs that need no MinGW runtime DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
