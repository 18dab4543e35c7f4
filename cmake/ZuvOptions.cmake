# Compiler flags shared by every target of the project.
add_library(zuv_options INTERFACE)
target_compile_options(zuv_options INTERFACE -Wall -Wextra)
if(ZUV_WERROR)
  target_compile_options(zuv_options INTERFACE -Werror)
endif()
# Every sanitizer finding ends the process with a failure: a report that only prints would let a
# test or a fuzz run pass over the fault it found.
if(ZUV_SANITIZE)
  target_compile_options(zuv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(zuv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(ZUV_FUZZ)
  target_compile_options(zuv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(zuv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
