# The Windows window: tarvo-shell.dll on WebView2 and the window's tarvo.exe. Included from
# host/CMakeLists.txt in the Windows build when TARVO_WEBVIEW2_SDK names the package folder that
# scripts/webview2-sdk.sh restores (scripts/build-windows.sh passes it).
set(_sdk ${TARVO_WEBVIEW2_SDK})
if(NOT EXISTS ${_sdk}/build/native/include/WebView2.h OR NOT EXISTS ${_sdk}/build/native/x64/WebView2Loader.dll)
  message(FATAL_ERROR "TARVO_WEBVIEW2_SDK must name the package folder that scripts/webview2-sdk.sh prints")
endif()

# WebView2.h asks for <EventToken.h>; mingw-w64 ships it as <eventtoken.h>.
set(_shim ${CMAKE_BINARY_DIR}/webview2-shim)
file(WRITE ${_shim}/EventToken.h.new "#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE ${_shim}/EventToken.h.new ${_shim}/EventToken.h ONLY_IF_DIFFERENT)
# The runtime version this SDK was made for: the loader picks a runtime at least that new.
file(STRINGS ${_sdk}/build/native/include/WebView2EnvironmentOptions.h _target
  REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "L\"[0-9.]+\"" _target "${_target}")
if(NOT _target)
  message(FATAL_ERROR "no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK at ${_sdk}")
endif()
add_library(tarvo_webview2 INTERFACE)
target_include_directories(tarvo_webview2 SYSTEM INTERFACE ${_sdk}/build/native/include ${_shim})
target_compile_definitions(tarvo_webview2 INTERFACE "TARVO_WEBVIEW2_TARGET_VERSION=${_target}")
set(TARVO_WEBVIEW2_LOADER_DLL ${_sdk}/build/native/x64/WebView2Loader.dll)

# The UI, built with Vite as in the Linux build, and its asset table made by the embedding tool
# compiled for the build machine (it runs here, not on Windows).
find_program(NPM npm REQUIRED)
find_program(TARVO_BUILD_CXX NAMES c++ g++ REQUIRED)
file(GLOB_RECURSE _ui_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/src/*)
list(APPEND _ui_sources ${PROJECT_SOURCE_DIR}/ui/index.html ${PROJECT_SOURCE_DIR}/ui/package.json
  ${PROJECT_SOURCE_DIR}/ui/package-lock.json ${PROJECT_SOURCE_DIR}/ui/vite.config.ts)
set(TARVO_UPDATE_ENDPOINT "https://updates.tarvo.app/updates.json" CACHE STRING "Address of the update manifest (HTTPS)")
set(TARVO_UPDATE_PUBLIC_KEY "" CACHE STRING
  "base64 of the minisign public key file that update packages are verified with (empty: updates refused)")
set(_ui_dist ${CMAKE_BINARY_DIR}/ui-dist)
add_custom_command(
  OUTPUT ${_ui_dist}/index.html
  COMMAND ${CMAKE_COMMAND} -E env VITE_APP_VERSION=${PROJECT_VERSION} VITE_UPDATE_ENDPOINT=${TARVO_UPDATE_ENDPOINT}
    ${NPM} run --silent build -- --outDir ${_ui_dist} --emptyOutDir
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui
  DEPENDS ${_ui_sources}
  COMMENT "Building the UI")
set(_embed ${CMAKE_BINARY_DIR}/tarvo-embed-build-machine)
add_custom_command(
  OUTPUT ${_embed}
  COMMAND ${TARVO_BUILD_CXX} -std=c++20 -O2 -o ${_embed} ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_assets.cpp -lbrotlienc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_assets.cpp
  COMMENT "Compiling the asset-table tool for the build machine")
set(_assets_cpp ${CMAKE_CURRENT_BINARY_DIR}/assets_table.cpp)
add_custom_command(
  OUTPUT ${_assets_cpp}
  COMMAND ${_embed} ${_ui_dist} ${_assets_cpp}
  DEPENDS ${_embed} ${_ui_dist}/index.html
  COMMENT "Compressing the UI into the asset table")

# tarvo-shell.dll: the window, the platform facilities and the updater's WinHTTP transport.
file(GLOB _shell_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shell/win/*.cpp)
add_library(tarvo_shell SHARED ${CMAKE_CURRENT_SOURCE_DIR}/shell/assets.cpp ${_shell_sources} ${_assets_cpp})
set_target_properties(tarvo_shell PROPERTIES OUTPUT_NAME tarvo-shell PREFIX "")
target_include_directories(tarvo_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarvo_shell PRIVATE tarvo_commands tarvo_app_scheme tarvo_updater_winhttp tarvo_webview2
  PkgConfig::BROTLI ole32 oleaut32 shell32 shlwapi bcrypt user32 uuid)
target_compile_options(tarvo_shell PRIVATE -ffunction-sections -fdata-sections ${TARVO_WARNINGS})
# Static runtimes, as tarvo.exe: the library needs nothing beside it but Windows' own libraries.
target_link_options(tarvo_shell PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)
# The loader beside the library (and tarvo.exe), as the installer places it.
add_custom_command(TARGET tarvo_shell POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARVO_WEBVIEW2_LOADER_DLL} $<TARGET_FILE_DIR:tarvo_shell>/WebView2Loader.dll)

# tarvo.exe with its window: the command line as before, the updater and the local server.
add_executable(tarvo WIN32 app/main.cpp app/update_settings.cpp shell/loader.cpp app/tarvo.rc
  ${CMAKE_CURRENT_BINARY_DIR}/tarvo.ico)
target_link_libraries(tarvo PRIVATE tarvo_commands tarvo_updater tarvo_local_server tarvo_server_choice)
target_include_directories(tarvo PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(tarvo PRIVATE TARVO_UPDATE_ENDPOINT="${TARVO_UPDATE_ENDPOINT}"
  TARVO_UPDATE_PUBLIC_KEY="${TARVO_UPDATE_PUBLIC_KEY}" TARVO_API_BASE_URL="")
target_compile_options(tarvo PRIVATE -ffunction-sections -fdata-sections ${TARVO_WARNINGS})
target_link_options(tarvo PRIVATE -Wl,--gc-sections -s)
add_dependencies(tarvo tarvo_shell)
