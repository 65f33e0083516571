/*
 * Fills the table of engine functions from a library loaded at run time. load opens it, compares
 * interface versions and only then looks up the rest, so the table is complete only after load
 * returns true.
 */
#include "engine_library.h"

namespace brivanta::host {

namespace {
// On failure out is overwritten with null. error may be null when the caller wants no text.
template <typename Fn>
bool resolve(QLibrary& lib, const char* name, Fn& out, QString* error) {
  out = reinterpret_cast<Fn>(lib.resolve(name));
  if (!out && error) *error = QStringLiteral("missing symbol %1").arg(QLatin1String(name));
  return out != nullptr;
}
}  // namespace

bool EngineLibrary::load(const QString& path, QString* error) {
  m_library.setFileName(path);
  // Keep the library mapped until process exit: widgets it created may outlive this object.
  m_library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!m_library.load()) {
    if (error) *error = m_library.errorString();
    return false;
  }
  // Checked before the other lookups, so a library with another interface version is refused for
  // that reason and not for a symbol it lacks.
  BrivantaApiVersionFn version = nullptr;
  if (!resolve(m_library, "BrivantaEngineApiVersion", version, error)) return false;
  if (version() != BRIVANTA_ENGINE_API_VERSION) {
    if (error)
      *error =
          QStringLiteral("engine interface version %1, expected %2").arg(version()).arg(BRIVANTA_ENGINE_API_VERSION);
    return false;
  }
  // The chain stops at the first missing name, so error names that one and the pointers after it
  // keep their earlier values.
  return resolve(m_library, "BrivantaViewControllerCreate", create, error) &&
         resolve(m_library, "BrivantaViewControllerDestroy", destroy, error) &&
         resolve(m_library, "BrivantaViewControllerGetView", getView, error) &&
         resolve(m_library, "BrivantaViewControllerSetNextFrameCallback", setNextFrameCallback, error) &&
         resolve(m_library, "BrivantaViewControllerForceRedraw", forceRedraw, error) &&
         resolve(m_library, "BrivantaEngineReloadSystemFonts", reloadSystemFonts, error) &&
         resolve(m_library, "BrivantaViewControllerGetRegistrar", getRegistrar, error) &&
         resolve(m_library, "BrivantaRegistrarSetMethodHandler", setMethodHandler, error) &&
         resolve(m_library, "BrivantaMethodResultSuccess", resultSuccess, error) &&
         resolve(m_library, "BrivantaMethodResultError", resultError, error) &&
         resolve(m_library, "BrivantaViewControllerHandleTopLevelWindowMessage", handleTopLevelWindowMessage, error);
}

}  // namespace brivanta::host
