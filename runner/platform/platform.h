// The host's few operating-system calls. Kept free of Qt so that the Windows
// implementation builds with a bare Windows toolchain.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivanta::host::platform {

// A native top-level window: an HWND on Windows, the toolkit's window id elsewhere.
using NativeWindow = void*;

// Attaches to the console of the parent process, if it has one.
bool AttachParentConsole();
bool IsDebuggerAttached();
// Gives the process a console of its own and points the C streams at it.
bool AllocateConsole();

// Where a desktop session bus is missing, keeps the libraries that use one (the credential
// store) from launching a bus and daemons of their own that would outlive the program; they
// report themselves unavailable instead. Call before the toolkit starts.
void AvoidSessionBusAutoLaunch();

// Reads the system's font configuration on a worker thread while the toolkit and the
// application library load, so that the first text measured finds it ready. Call the
// returned function to wait for the worker before the program ends.
std::function<void()> LoadFontConfigurationAhead();

// COM for the calling thread, as a single-threaded apartment.
bool InitializeCom();
void UninitializeCom();

// The desktop's "apps use light theme" setting: 0 dark, any other value light; empty
// when the setting cannot be read. Handed to `done` on the UI thread: at once where the
// setting is a cheap read (the registry), once the desktop's settings tool has answered
// elsewhere, so that no window ever waits for it.
void ReadAppsUseLightTheme(std::function<void(std::optional<std::uint32_t>)> done);
// True where ReadAppsUseLightTheme answers at once and SetImmersiveDarkMode can act (the
// title bar must be set before the window shows); elsewhere the read starts a child process
// whose answer the title bar cannot show, so it waits until the first frame is on screen.
bool ThemeReadBeforeShowing();

// Asks the window manager for a dark or light title bar. False where the platform
// offers no such control.
bool SetImmersiveDarkMode(NativeWindow window, bool dark);

// Scales the caption and frame with the monitor's DPI where the system needs asking.
bool EnableNonClientDpiScaling(NativeWindow window);

// The process's command line as one UTF-16 text, program path first, quoted by the
// Windows rules.
std::u16string ProcessCommandLine();

// Calls `onRequest` on the UI thread when the system asks the process to end politely
// (a termination signal), so the host can close its window as the user would. Where the
// system sends the window a message instead, there is nothing to watch: false.
bool WatchTerminationRequests(std::function<void()> onRequest);

// Native messages the host reacts to beyond what the toolkit turns into events.
enum class NativeMessage { Other, ColorizationChanged, FontChange };
NativeMessage ClassifyNativeMessage(const void* message);

}  // namespace brivanta::host::platform
