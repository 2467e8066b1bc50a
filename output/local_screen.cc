#include "output/local_screen.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void BigText(const std::string& text, const std::string& fill, int16_t row, int16_t column, int16_t attribute) {}
void LocalBackspace(int16_t& row, int16_t& column) {}
void PackAttr(int16_t foreground, int16_t background, int16_t& attribute) {}
void UnpackAttr(int16_t& foreground, int16_t& background, int16_t attribute) {}
void CopyTextScreen(uint16_t* buffer, int16_t page, int16_t fast) {}
