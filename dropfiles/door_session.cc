/*
 * Defines the single process-wide session object that the header declares extern.
 */
#include "dropfiles/door_session.h"

DoorSession session;
