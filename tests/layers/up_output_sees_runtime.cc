// Output must not reach the runtime above it (the carrier watch): this must not compile.
#include "runtime/door.h"
