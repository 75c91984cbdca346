// The application's fixed identity and main-window settings, shared by every part of the host
// (commands, shell backends, start-up), so it lives below all of them.
#pragma once

namespace tarvo::identity {

inline constexpr const char* kProductName = "Tarvo";
// One build setting (the CMake project version) gives the package, the host and the UI their version.
inline constexpr const char* kVersion = TARVO_VERSION;
inline constexpr const char* kIdentifier = "com.tarvo.desktop";

inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Tarvo";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// The UI's one fixed origin: app://localhost, so local storage persists across runs and updates.
inline constexpr const char* kScheme = "app";
inline constexpr const char* kOrigin = "app://localhost";

}  // namespace tarvo::identity
