# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, which std::thread and std::mutex need). Used for the Windows
# libraries (scripts/windows-deps.sh) and for the programs (make windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Libraries and packages come from the mingw-w64 sysroot and from the prefix
# the Windows libraries were installed into (DRVARDEN_WINDOWS_PREFIX), never
# from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} $ENV{DRVARDEN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helper programs run through Wine, with the address space laid
# out without randomisation (setarch -R): now and then, on a busy machine, a
# program failed before it started, Wine reporting "failed to map the shared
# user data" (its fixed address taken); without randomisation the layout is
# the same every time.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch x86_64 -R wine)
