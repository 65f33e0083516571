#pragma once

namespace brivanta::host {

// The host program: prepares the process, starts the engine in the main window and runs
// the event loop until the window is destroyed. Returns the process exit code.
int RunHost(int& argc, char** argv);

// Gives the process a console of its own (when debugging a program started without one).
void OpenDebugConsole();

}  // namespace brivanta::host
