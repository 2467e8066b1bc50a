// A drop file has no screen: this must not compile.
#include "output/display_text.h"
