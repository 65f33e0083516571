#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include "services/templates/template_definition.h"

// The catalogue of official templates that ships with the application, the template icon
// table and the business-area rule.
namespace brivanta::templates {

// Reads "templates/official_templates.json" under the assets folder into the catalogue again.
// Never throws: any failure logs "[Templates] Load failed: ..." and leaves the
// catalogue empty (one bad element empties it all, so no half catalogue is shown).
QCoro::Task<void> loadOfficialTemplates();

// The catalogue, read from the assets folder on the first call when nothing read it before.
const QList<WorkspaceTemplate>& kOfficialTemplates();

// The catalogue built from the asset's text; throws on anything malformed.
QList<WorkspaceTemplate> parseOfficialTemplates(const QByteArray& text);

// The glyph of a template icon key or a template record type's icon name; the "business" glyph
// for an absent or unknown key.
char32_t iconForKey(const std::optional<QString>& key);

// The business area of a template from its name and icon key.
QString areaForName(const QString& name, const QString& iconKey);

}  // namespace brivanta::templates
