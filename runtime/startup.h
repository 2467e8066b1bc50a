#pragma once
// Start-up: the command line, the door configuration file, the drop file, the line.
void StartUp();
void CloseConfigFile();  // the application closes the configuration file that StartUp left open
