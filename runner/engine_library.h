#pragma once

#include <QLibrary>
#include <QString>

#include "engine/brivanta_engine.h"

namespace brivanta::host {

// The application library loaded at run time and the engine functions resolved from it.
struct EngineLibrary {
  BrivantaViewControllerCreateFn create = nullptr;
  BrivantaViewControllerDestroyFn destroy = nullptr;
  BrivantaViewControllerGetViewFn getView = nullptr;
  BrivantaViewControllerSetNextFrameCallbackFn setNextFrameCallback = nullptr;
  BrivantaViewControllerForceRedrawFn forceRedraw = nullptr;
  BrivantaEngineReloadSystemFontsFn reloadSystemFonts = nullptr;
  BrivantaViewControllerGetRegistrarFn getRegistrar = nullptr;
  BrivantaRegistrarSetMethodHandlerFn setMethodHandler = nullptr;
  BrivantaMethodResultSuccessFn resultSuccess = nullptr;
  BrivantaMethodResultErrorFn resultError = nullptr;
  BrivantaViewControllerHandleTopLevelWindowMessageFn handleTopLevelWindowMessage = nullptr;

  // Loads the library and resolves every function; on failure `error` says why.
  bool load(const QString& path, QString* error);

 private:
  QLibrary m_library;
};

}  // namespace brivanta::host
