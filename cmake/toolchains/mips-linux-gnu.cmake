# The unit's processor: 32-bit big-endian MIPS, Linux with glibc, cross-built with Debian's
# g++-mips-linux-gnu. Programs built here run on the build machine under qemu-user
# (package qemu-user): CMake and CTest start every test through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(ONU_TARGET_TRIPLE mips-linux-gnu)
# The processor as the target's kernel names it (uname); the tree's target tests check it.
set(ONU_TARGET_PROCESSOR mips)
set(ONU_TARGET_SYSROOT /usr/${ONU_TARGET_TRIPLE} CACHE PATH "The target's C library and headers")

set(CMAKE_C_COMPILER ${ONU_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ONU_TARGET_TRIPLE}-g++)

# Libraries, headers and packages come from the target's tree only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH ${ONU_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ONU_QEMU qemu-mips)
if(ONU_QEMU)
  # -L: where the emulated programs find the dynamic loader and the target's libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONU_QEMU} -L ${ONU_TARGET_SYSROOT})
endif()
