// The platform knows no door: this must not compile.
#include "session/session.h"
