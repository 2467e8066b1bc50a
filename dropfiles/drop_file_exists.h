#pragma once
#include <cstdint>
#include <string>

// Returns only when the drop file exists; otherwise shows "Error reading System File!!" and ends
// in the error trap with error 53 and the reader's tag.
void dropFileExists(const std::string& path, int16_t tag);
