#pragma once

#include "settings/settings.h"

#include <optional>

namespace telvik {

// Takes the data folder for this window at start-up and clears what a killed save left in it.
// Nothing when another window already has it: the operator has been told (standard error, and
// a message box where a display is there) and the program should end.
std::optional<DataFolderLock> claim_data_folder();

} // namespace telvik
