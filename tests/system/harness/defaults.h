#pragma once

#include <map>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

// What every engine that a test starts is given, unless the test says otherwise.
namespace Testing {

std::map<std::string, std::string> DefaultSettings();
EnvironmentChanges DefaultEnvironment(const TempDir& home);

} // namespace Testing
