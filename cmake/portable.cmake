# The host's portable core, `tarvo invoke` and the host's unit tests, without the toolkit, the UI
# or the server: what the Windows cross build makes. Header-only and test libraries come from
# Debian's own files (nlohmann's headers, GoogleTest's sources), built for the target here, since
# the target has no packages of its own.
set(TARVO_NLOHMANN_INCLUDE /usr/include/nlohmann CACHE PATH "Folder of nlohmann/json.hpp")
# Only the nlohmann folder is made visible: the build host's /usr/include must not leak in.
set(_stage ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${_stage})
if(NOT EXISTS ${_stage}/nlohmann)
  file(CREATE_LINK ${TARVO_NLOHMANN_INCLUDE} ${_stage}/nlohmann SYMBOLIC)
endif()
add_library(tarvo_nlohmann INTERFACE)
target_include_directories(tarvo_nlohmann SYSTEM INTERFACE ${_stage})
add_library(nlohmann_json::nlohmann_json ALIAS tarvo_nlohmann)

if(TARVO_BUILD_TESTS)
  enable_testing()
  set(TARVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian googletest)")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # defines GTest::gtest_main
endif()

add_subdirectory(shared)

# With the libraries of scripts/windows-deps.sh: tarvo-server.exe and its API suite, and the
# updater's download and signature check.
if(WIN32 AND TARVO_WINDOWS_DEPS)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-deps.cmake)
  set(TARVO_WINDOWS_FULL ON)
endif()

add_subdirectory(host)
if(TARVO_WINDOWS_FULL)
  add_subdirectory(server)
endif()
