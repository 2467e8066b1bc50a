// The Wall: a door where callers read the last ten one-liners and may add their own.
#include "interact/door_main.h"
#include "wall_visit.h"

int main(int argc, char** argv) {
  return DoorMain(argc, argv, DoorProgram{.name = "The Wall", .version = " v1.0"}, [](Door& door) { WallVisit(door); });
}
