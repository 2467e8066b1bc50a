#include "dropfiles/drop_file_exists.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void dropFileExists(const std::string& path, int16_t tag) {}
