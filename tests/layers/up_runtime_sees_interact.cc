// Runtime must not call up into the caller interaction: this must not compile.
#include "interact/get_input.h"
