// The updater's settings for this build: its endpoint and public key are build settings.
#pragma once

#include "updater/updater.hpp"

namespace tarvo {

updater::Settings update_settings(int argc, char** argv);

}  // namespace tarvo
