# Real-mode DOS programs: clang emits 16-bit code with 32-bit prefixes
# (386 or later); programs link to an ELF at 100h, then become flat .COM
# files. Nothing of a hosted C or C++ library is seen.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(DOS_COMMON_FLAGS "-m16 -march=i386 -ffreestanding -nostdinc -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${DOS_COMMON_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_CXX_FLAGS_INIT "${DOS_COMMON_FLAGS} -nostdinc++ -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")

find_program(DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos-com.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${DOS_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments -T ${DOS_LINKER_SCRIPT} \
-Map=<TARGET>.map <OBJECTS> <LINK_LIBRARIES> -o <TARGET>")
set(CMAKE_ASM_LINK_EXECUTABLE "${CMAKE_CXX_LINK_EXECUTABLE}")
