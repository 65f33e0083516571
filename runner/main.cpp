// The process entry of the host program.
#include "host_main.h"

#if defined(_WIN32)
#include <windows.h>

// The command line and show command given here are not used: the arguments are read
// again from the process, and the window shows itself on the engine's first frame.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  int argc = 0;
  char* argv[] = {nullptr};
  return brivanta::host::RunHost(argc, argv);
}
#else
int main(int argc, char* argv[]) { return brivanta::host::RunHost(argc, argv); }
#endif
