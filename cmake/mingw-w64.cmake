# Cross-builds the programs for 64-bit Windows with the mingw-w64 compilers
# (Debian: g++-mingw-w64-x86-64):
#
#     cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Linked statically, so that trevolk.exe and trevolk-list.exe need no DLL
# beside the ones every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The compilers of the POSIX thread model, where the package has both:
# the list maker's threads are std::thread, which GCC before 13 has only
# in that model.
find_program(mingw_posix_gxx ${mingw_prefix}-g++-posix)
if(mingw_posix_gxx)
  set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
else()
  set(CMAKE_C_COMPILER ${mingw_prefix}-gcc)
  set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++)
endif()
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Libraries and headers from the cross sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and the threads library inside each .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
