// The embedding interface between the host program and the application library.
// Plain C so that the host and the application share nothing but this header:
// the host loads the library at run time and resolves these symbols by name.
#ifndef BRIVANTA_ENGINE_H
#define BRIVANTA_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(BRIVANTA_ENGINE_BUILD)
#define BRIVANTA_ENGINE_EXPORT __declspec(dllexport)
#else
#define BRIVANTA_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define BRIVANTA_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#define BRIVANTA_ENGINE_API_VERSION 3

/* What the host tells the engine about the application (all texts UTF-8). */
typedef struct BrivantaEngineProject {
  const char* assets_path;      /* folder of fonts, images, templates */
  const char* app_library_path; /* the application library itself */
  const char* entrypoint;       /* NULL or empty: the default entry point */
  int argc;                     /* entry-point arguments, program path excluded */
  const char* const* argv;
} BrivantaEngineProject;

typedef struct BrivantaViewController_* BrivantaViewControllerRef;
typedef struct BrivantaPluginRegistrar_* BrivantaPluginRegistrarRef;
typedef struct BrivantaMethodResult_* BrivantaMethodResultRef;

typedef void (*BrivantaFrameCallback)(void* user_data);

/* A native plugin answers method calls on a named channel. Arguments and replies are JSON
   texts (any JSON value). The handler answers through `result` exactly once, at once or
   later on the UI thread, with BrivantaMethodResultSuccess or BrivantaMethodResultError;
   answering frees the result. */
typedef void (*BrivantaMethodHandler)(const char* method, const char* args_json, BrivantaMethodResultRef result,
                                      void* user_data);

/* Top-level window messages the host hands the engine before handling them itself.
   `event` is the toolkit's event behind the message (a QEvent*), NULL for DESTROY. */
enum {
  BRIVANTA_WINDOW_MESSAGE_CLOSE = 1,
  BRIVANTA_WINDOW_MESSAGE_DESTROY = 2,
  BRIVANTA_WINDOW_MESSAGE_DPI_CHANGED = 3,
  BRIVANTA_WINDOW_MESSAGE_SIZE = 4,
  BRIVANTA_WINDOW_MESSAGE_ACTIVATE = 5,
  BRIVANTA_WINDOW_MESSAGE_COLORIZATION_CHANGED = 6,
  BRIVANTA_WINDOW_MESSAGE_FONT_CHANGE = 7,
  BRIVANTA_WINDOW_MESSAGE_OTHER = 8
};

typedef int (*BrivantaApiVersionFn)(void);
typedef BrivantaViewControllerRef (*BrivantaViewControllerCreateFn)(int, int, const BrivantaEngineProject*);
typedef void (*BrivantaViewControllerDestroyFn)(BrivantaViewControllerRef);
typedef void* (*BrivantaViewControllerGetViewFn)(BrivantaViewControllerRef);
typedef void (*BrivantaViewControllerSetNextFrameCallbackFn)(BrivantaViewControllerRef, BrivantaFrameCallback, void*);
typedef void (*BrivantaViewControllerForceRedrawFn)(BrivantaViewControllerRef);
typedef void (*BrivantaEngineReloadSystemFontsFn)(BrivantaViewControllerRef);
typedef BrivantaPluginRegistrarRef (*BrivantaViewControllerGetRegistrarFn)(BrivantaViewControllerRef, const char*);
typedef void (*BrivantaRegistrarSetMethodHandlerFn)(BrivantaPluginRegistrarRef, const char*, BrivantaMethodHandler,
                                                    void*);
typedef void (*BrivantaMethodResultSuccessFn)(BrivantaMethodResultRef, const char*);
typedef void (*BrivantaMethodResultErrorFn)(BrivantaMethodResultRef, const char*);
typedef int (*BrivantaViewControllerHandleTopLevelWindowMessageFn)(BrivantaViewControllerRef, int, void*, void*);

BRIVANTA_ENGINE_EXPORT int BrivantaEngineApiVersion(void);

/* Creates the view (and runs the application's entry point) at a size in logical pixels.
   NULL when the application cannot start. */
BRIVANTA_ENGINE_EXPORT BrivantaViewControllerRef BrivantaViewControllerCreate(int width, int height,
                                                                              const BrivantaEngineProject* project);
/* Shuts the application down and frees the view. */
BRIVANTA_ENGINE_EXPORT void BrivantaViewControllerDestroy(BrivantaViewControllerRef controller);
/* The view as a native handle: a QWidget* in this toolkit. */
BRIVANTA_ENGINE_EXPORT void* BrivantaViewControllerGetView(BrivantaViewControllerRef controller);
/* Calls back once, when the next frame is ready to be shown: laid out and polished (the
   toolkit paints a window only once it is shown, and then draws that frame whole). */
BRIVANTA_ENGINE_EXPORT void BrivantaViewControllerSetNextFrameCallback(BrivantaViewControllerRef controller,
                                                                       BrivantaFrameCallback callback, void* user_data);
BRIVANTA_ENGINE_EXPORT void BrivantaViewControllerForceRedraw(BrivantaViewControllerRef controller);
BRIVANTA_ENGINE_EXPORT void BrivantaEngineReloadSystemFonts(BrivantaViewControllerRef controller);
BRIVANTA_ENGINE_EXPORT BrivantaPluginRegistrarRef
BrivantaViewControllerGetRegistrar(BrivantaViewControllerRef controller, const char* plugin_name);
BRIVANTA_ENGINE_EXPORT void BrivantaRegistrarSetMethodHandler(BrivantaPluginRegistrarRef registrar, const char* channel,
                                                              BrivantaMethodHandler handler, void* user_data);
/* Answers a method call: `reply_json` NULL or empty is a null reply. */
BRIVANTA_ENGINE_EXPORT void BrivantaMethodResultSuccess(BrivantaMethodResultRef result, const char* reply_json);
/* Fails a method call with a message for the user (UTF-8). */
BRIVANTA_ENGINE_EXPORT void BrivantaMethodResultError(BrivantaMethodResultRef result, const char* message);
/* Lets the engine see a top-level window message first; non-zero when it consumed it.
   `window` is the top-level window (a QWidget*). This engine consumes none: the toolkit
   delivers what the view needs to the view itself. */
BRIVANTA_ENGINE_EXPORT int BrivantaViewControllerHandleTopLevelWindowMessage(BrivantaViewControllerRef controller,
                                                                             int message, void* event, void* window);

#ifdef __cplusplus
}
#endif

#endif
