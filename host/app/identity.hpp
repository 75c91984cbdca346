// The application's fixed identity and main-window settings.
#pragma once

namespace tarvo::identity {

inline constexpr const char* kProductName = "Tarvo";
inline constexpr const char* kVersion = "0.1.28";
inline constexpr const char* kIdentifier = "com.tarvo.desktop";

inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Tarvo";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// The UI's one fixed origin: app://localhost, so local storage persists across runs and updates.
inline constexpr const char* kScheme = "app";
inline constexpr const char* kOrigin = "app://localhost";

}  // namespace tarvo::identity
