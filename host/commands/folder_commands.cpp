// The service-order folder commands (folder tree, scan, merge-move) register here.
#include "dispatch.hpp"

namespace tarvo {

void register_folder_commands(std::map<std::string, Command>&) {}

}  // namespace tarvo
