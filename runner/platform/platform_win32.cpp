// The Windows implementation of the host's platform calls. No Qt here: this file also
// builds with a bare MinGW toolchain.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <dwmapi.h>
#include <objbase.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace brivanta::host::platform {

namespace {
// Not in older SDK headers under this name.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
}  // namespace

bool AttachParentConsole() { return ::AttachConsole(ATTACH_PARENT_PROCESS) != 0; }

bool IsDebuggerAttached() { return ::IsDebuggerPresent() != 0; }

bool AllocateConsole() {
  if (!::AllocConsole()) return false;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
  return true;
}

// Windows has no session bus.
void AvoidSessionBusAutoLaunch() {}

// The toolkit reads Windows' fonts directly; there is no configuration to load ahead.
std::function<void()> LoadFontConfigurationAhead() {
  return [] {};
}

bool InitializeCom() { return SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void UninitializeCom() { ::CoUninitialize(); }

void ReadAppsUseLightTheme(std::function<void(std::optional<std::uint32_t>)> done) {
  if (!done) return;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS status =
      ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
  done(status == ERROR_SUCCESS ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(value)) : std::nullopt);
}

bool ThemeReadBeforeShowing() { return true; }

bool SetImmersiveDarkMode(NativeWindow window, bool dark) {
  const BOOL enable = dark ? TRUE : FALSE;
  return SUCCEEDED(
      ::DwmSetWindowAttribute(static_cast<HWND>(window), kImmersiveDarkModeAttribute, &enable, sizeof(enable)));
}

bool EnableNonClientDpiScaling(NativeWindow window) {
  // user32 is always mapped into a GUI process; looking it up avoids loading it by name.
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (!user32) return false;
  using EnableFn = BOOL(WINAPI*)(HWND);
  auto enable =
      reinterpret_cast<EnableFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (!enable) return false;  // older systems: the frame just stays unscaled
  return enable(static_cast<HWND>(window)) != 0;
}

std::u16string ProcessCommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  if (!line) return {};
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return std::u16string(reinterpret_cast<const char16_t*>(line));
}

// Windows asks a GUI program to end through its window's messages.
bool WatchTerminationRequests(std::function<void()>) { return false; }

NativeMessage ClassifyNativeMessage(const void* message) {
  const auto* msg = static_cast<const MSG*>(message);
  if (!msg) return NativeMessage::Other;
  switch (msg->message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      return NativeMessage::ColorizationChanged;
    case WM_FONTCHANGE:
      return NativeMessage::FontChange;
    default:
      return NativeMessage::Other;
  }
}

}  // namespace brivanta::host::platform
