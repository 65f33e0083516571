// Uses every call of the Windows platform layer, so that linking proves they resolve.
#include <cstdio>

#include "command_line.h"
#include "platform/platform.h"

using namespace brivanta::host;

// Calls the platform functions in turn, with null pointers and an empty handler where they take
// one, and prints the theme answer and the arguments. It returns 0 whatever they answer.
int main() {
  // A console is allocated only under a debugger, and only if the parent's could not be attached.
  if (!platform::AttachParentConsole() && platform::IsDebuggerAttached()) platform::AllocateConsole();
  platform::AvoidSessionBusAutoLaunch();
  const bool com = platform::InitializeCom();
  platform::ReadAppsUseLightTheme(
      [](std::optional<std::uint32_t> light) { std::printf("light theme: %d\n", light ? int(*light) : -1); });
  platform::SetImmersiveDarkMode(nullptr, false);
  platform::EnableNonClientDpiScaling(nullptr);
  platform::WatchTerminationRequests({});
  platform::ClassifyNativeMessage(nullptr);
  for (const std::string& arg : GetUtf8CommandLineArguments()) std::printf("%s\n", arg.c_str());
  // Balances only an initialization that succeeded.
  if (com) platform::UninitializeCom();
  return 0;
}
