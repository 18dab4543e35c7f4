# Format constants that the engine and the tools share. A build may override any of them, for
# example -DZUV_ARCHIVE_SIGNATURE=0x12345678, to give its games their own keys.
set(ZUV_ARCHIVE_SIGNATURE "0x5A555650" CACHE STRING "Pack archive signature word")
set(ZUV_NAME_KEY "0x0000005A" CACHE STRING "Pack name key (low 8 bits used by archives 1.0 and 2.0)")
set(ZUV_TABLE_FILE_KEY "0x7A75764B" CACHE STRING "Key of hash table files")
set(ZUV_SCRAMBLE_MUL "0x000343FD" CACHE STRING "Block scrambler multiplier")
set(ZUV_SCRAMBLE_ADD "0x00269EC3" CACHE STRING "Block scrambler increment")
set(ZUV_DEFAULT_SAVE_KEY "0x5A755376" CACHE STRING "Default save key (CodeKey)")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ZuvFormatConstants.h.in
               ${CMAKE_BINARY_DIR}/generated/ZuvFormatConstants.h @ONLY)
