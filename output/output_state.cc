/*
 * Sets the session's and the console's display switch together.
 */
#include "output/output_state.h"

#include "platform/console.h"

// The terminal changes only at the next ConsoleFlush.
void OutputSetScreenOn(Screens& screens, bool on) {
  screens.session.sysop.screenOn = on;
  ConsoleShowPage(on);
}
