# Format constants that the engine and the tools share. Every value has a fixed default, so that
# archives, table files and saves written by one build are read by any other; a build may override
# any of them, for example -DZUV_TABLE_FILE_KEY=0x12345678, to give its games their own keys.
set(ZUV_ARCHIVE_SIGNATURE "zuvenginepackarchive,v1signature" CACHE STRING
    "Pack archive signature: 32 characters of lower-case letters and digits with one comma")
set(ZUV_NAME_KEY "0x0000005A" CACHE STRING "Pack entry name key (low 8 bits used by archives 1.0 and 2.0)")
set(ZUV_TABLE_FILE_KEY "0x7A75764B" CACHE STRING "Key of hash table files")
set(ZUV_SCRAMBLE_MASK "0xA5C3F00D" CACHE STRING "Block scrambler key mask")
set(ZUV_SCRAMBLE_SEED "0x6A09E667" CACHE STRING "Block scrambler state seed")
set(ZUV_SCRAMBLE_STEP "0x3C6EF372" CACHE STRING "Block scrambler state increment")
set(ZUV_TEXT_SCRAMBLE_KEY "0x6B" CACHE STRING "Text scrambler constant (8 bits)")
set(ZUV_DEFAULT_SAVE_KEY "0x5A5576" CACHE STRING "Default save key of games that set none (24 bits)")
set(ZUV_SAVE_SIGNATURE "zuvsavedataandsystemdata20signed" CACHE STRING
    "Signature block of save files and system data: 32 lower-case letters and digits")

string(LENGTH "${ZUV_SAVE_SIGNATURE}" _zuv_save_sig_len)
if(NOT _zuv_save_sig_len EQUAL 32 OR NOT ZUV_SAVE_SIGNATURE MATCHES "^[a-z0-9]*$")
  message(FATAL_ERROR "ZUV_SAVE_SIGNATURE must be 32 lower-case letters and digits "
                      "(got \"${ZUV_SAVE_SIGNATURE}\")")
endif()

string(LENGTH "${ZUV_ARCHIVE_SIGNATURE}" _zuv_sig_len)
if(NOT _zuv_sig_len EQUAL 32 OR NOT ZUV_ARCHIVE_SIGNATURE MATCHES "^[a-z0-9]*,[a-z0-9]*$")
  message(FATAL_ERROR "ZUV_ARCHIVE_SIGNATURE must be 32 characters of lower-case letters and digits "
                      "with exactly one comma (got \"${ZUV_ARCHIVE_SIGNATURE}\")")
endif()

function(_zuv_check_number name bits)
  set(v "${${name}}")
  if(NOT v MATCHES "^0[xX][0-9A-Fa-f]+$" AND NOT v MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${name} must be a decimal or 0x-prefixed hexadecimal number (got \"${v}\")")
  endif()
  math(EXPR n "${v}" OUTPUT_FORMAT DECIMAL)
  math(EXPR limit "(1 << ${bits}) - 1" OUTPUT_FORMAT DECIMAL)
  if(n LESS 0 OR n GREATER limit)
    message(FATAL_ERROR "${name} must fit in ${bits} bits (got ${v})")
  endif()
endfunction()
_zuv_check_number(ZUV_NAME_KEY 32)
_zuv_check_number(ZUV_TABLE_FILE_KEY 32)
_zuv_check_number(ZUV_SCRAMBLE_MASK 32)
_zuv_check_number(ZUV_SCRAMBLE_SEED 32)
_zuv_check_number(ZUV_SCRAMBLE_STEP 32)
_zuv_check_number(ZUV_TEXT_SCRAMBLE_KEY 8)
_zuv_check_number(ZUV_DEFAULT_SAVE_KEY 24)

configure_file(${CMAKE_SOURCE_DIR}/cmake/ZuvFormatConstants.h.in
               ${CMAKE_BINARY_DIR}/generated/ZuvFormatConstants.h @ONLY)
