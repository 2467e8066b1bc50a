// The output layer may use the platform and the session records.
#include "platform/screen.h"
#include "session/session.h"
