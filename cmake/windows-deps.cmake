# The libraries of the Windows build that Debian has no mingw-w64 package of, built by
# scripts/windows-deps.sh from Debian's source packages (SQLite, libsodium, cpp-httplib's header,
# brotli's decoder), and zlib from libz-mingw-w64-dev. Imported under the names the Linux build
# takes from pkg-config, so the targets that use them are the same on both systems.
set(TARVO_WINDOWS_DEPS "" CACHE PATH "Folder made by scripts/windows-deps.sh (include/, lib/)")
if(NOT TARVO_WINDOWS_DEPS OR NOT EXISTS ${TARVO_WINDOWS_DEPS}/.complete)
  message(FATAL_ERROR "TARVO_WINDOWS_DEPS must name the folder that scripts/windows-deps.sh prints "
                      "(scripts/build-windows.sh passes it)")
endif()
set(_deps ${TARVO_WINDOWS_DEPS})

add_library(tarvo_win_sqlite STATIC IMPORTED)
set_target_properties(tarvo_win_sqlite PROPERTIES IMPORTED_LOCATION ${_deps}/lib/libsqlite3.a)
add_library(tarvo_win_sodium STATIC IMPORTED)
set_target_properties(tarvo_win_sodium PROPERTIES IMPORTED_LOCATION ${_deps}/lib/libsodium.a
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1 INTERFACE_LINK_LIBRARIES advapi32)
add_library(tarvo_win_brotlidec STATIC IMPORTED)
set_target_properties(tarvo_win_brotlidec PROPERTIES IMPORTED_LOCATION ${_deps}/lib/libbrotlidec.a)
find_library(TARVO_WIN_ZLIB NAMES libz.a z REQUIRED)

# The folder holds only these libraries' headers: the build machine's /usr/include stays out.
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM SYSTEM INTERFACE ${_deps}/include)
target_link_libraries(PkgConfig::SODIUM INTERFACE tarvo_win_sodium)

add_library(PkgConfig::SERVER_DEPS INTERFACE IMPORTED)
target_include_directories(PkgConfig::SERVER_DEPS SYSTEM INTERFACE ${_deps}/include)
target_link_libraries(PkgConfig::SERVER_DEPS INTERFACE tarvo_win_sqlite tarvo_win_sodium ${TARVO_WIN_ZLIB} ws2_32)

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${_deps}/include)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)
# Windows 10's socket calls (WSAPoll and the rest); httplib asks for at least Vista.
target_compile_definitions(PkgConfig::HTTPLIB INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN)

add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
target_include_directories(PkgConfig::BROTLI SYSTEM INTERFACE ${_deps}/include)
target_link_libraries(PkgConfig::BROTLI INTERFACE tarvo_win_brotlidec)
