# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix): the posix
# thread model, which std::thread and std::mutex need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VAZERADAV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAZERADAV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAZERADAV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VAZERADAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VAZERADAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime goes into each .exe, so that it runs (under Wine too) without DLLs copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests run under Wine, and so does their discovery.
find_program(VAZERADAV_WINE NAMES wine wine64)
if(VAZERADAV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VAZERADAV_WINE})
endif()
