/*
 * Turns the shipped JSON text into one process-wide list of templates and gives each template its
 * glyph and business area. Parsing reports bad input by throwing; readCatalogue is where such an
 * exception ends, as a log line and an empty list. The explicit load reads the file again each
 * time, while the getter reads only when nothing has tried before. The glyph and area lookups
 * depend on constant tables alone, so they work without a loaded catalogue.
 */
#include "services/templates/official_templates.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "models/model_error.h"
#include "theme/assets.h"
#include "theme/icons.h"

using namespace Qt::StringLiterals;

namespace brivanta::templates {

namespace {

// `read` tells an empty list that was never tried from one that a failed read left empty.
struct Catalogue {
  QList<WorkspaceTemplate> list;
  bool read = false;
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

void readCatalogue() {
  Catalogue& c = catalogue();
  // Set before the read, so a failed attempt counts too. Otherwise each call of kOfficialTemplates
  // would open the broken file and log again.
  c.read = true;
  try {
    QFile file(QDir(theme::assetsRoot()).filePath(QStringLiteral("templates/official_templates.json")));
    if (!file.open(QIODevice::ReadOnly)) throw ModelError(file.fileName() + QStringLiteral(": ") + file.errorString());
    c.list = parseOfficialTemplates(file.readAll());
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Templates] Load failed: " + QString::fromUtf8(e.what());
    // The assignment in the try block is not reached when parsing throws, so a list from an
    // earlier good load would still be here after a failed reload.
    c.list = {};
  }
}

constexpr char32_t kBusinessGlyph = theme::icons::kBuildings;

// Keys named after another icon set, each mapped to the PhosphorRegular glyph that shows the
// same thing (the glyph's name in that font beside it).
const QHash<QString, char32_t>& iconTable() {
  static const QHash<QString, char32_t> table{
      {QStringLiteral("dashboard_customize"), theme::icons::kCategory},  // squares-four
      {QStringLiteral("store"), theme::icons::kStore},                   // storefront
      {QStringLiteral("ac_unit"), theme::icons::kSnowflake},             // snowflake
      {QStringLiteral("build"), theme::icons::kWrench},                  // wrench
      {QStringLiteral("pets"), theme::icons::kPaw},                      // paw-print
      {QStringLiteral("gavel"), theme::icons::kGavel},                   // gavel
      {QStringLiteral("cleaning_services"), theme::icons::kBroom},       // broom
      {QStringLiteral("content_cut"), theme::icons::kScissors},          // scissors
      {QStringLiteral("business"), kBusinessGlyph},                      // buildings
      {QStringLiteral("restaurant"), theme::icons::kRestaurant},         // fork-knife
      {QStringLiteral("school"), theme::icons::kSchool},                 // graduation-cap
      {QStringLiteral("local_hospital"), theme::icons::kHospital},       // first-aid
      {QStringLiteral("fitness_center"), theme::icons::kBarbell},        // barbell
      {QStringLiteral("home_repair_service"), theme::icons::kWrench},    // wrench
      {QStringLiteral("engineering"), theme::icons::kHardHat},           // hard-hat
      {QStringLiteral("spa"), theme::icons::kFlower},                    // flower
      {QStringLiteral("camera_alt"), theme::icons::kCamera},             // camera
      {QStringLiteral("directions_car"), theme::icons::kCar},            // car
      {QStringLiteral("real_estate_agent"), kBusinessGlyph},
      {QStringLiteral("inventory_2"), theme::icons::kPackage},           // package
      {QStringLiteral("medical_services"), theme::icons::kStethoscope},  // stethoscope
      {QStringLiteral("account_balance"), theme::icons::kBank},          // bank
  };
  return table;
}

// Keywords are lower-case fragments searched for anywhere in the lower-cased name; icon keys must
// match whole.
struct AreaRule {
  const char* area;
  QStringList keywords;
  QStringList iconKeys;
};

// Order matters, since the first rule that matches wins: "Loja de Climatização" holds both "clima"
// and "loja" and becomes "manutencao", which stands before "comercio". Accented and plain
// spellings are both listed because the search does not fold accents.
const QList<AreaRule>& areaRules() {
  static const QList<AreaRule> rules{
      {"todos", {u"blank"_s, u"branco"_s, u"vazio"_s}, {}},
      {"manutencao",
       {u"refrig"_s, u"clima"_s, u"ar cond"_s, u"mecân"_s, u"eletric"_s, u"elétric"_s, u"manutenção"_s,
        u"manutencao"_s},
       {u"ac_unit"_s, u"build"_s}},
      {"saude", {u"veterin"_s, u"pet"_s, u"animal"_s}, {u"pets"_s}},
      {"juridico",
       {u"advoc"_s, u"juríd"_s, u"juridic"_s, u"contab"_s, u"escrit"_s},
       {u"gavel"_s, u"account_balance"_s}},
      {"comercio",
       {u"loja"_s, u"varejo"_s, u"comércio"_s, u"comercio"_s, u"estoque"_s},
       {u"store"_s, u"inventory_2"_s}},
      {"servicos",
       {u"serviç"_s, u"servico"_s, u"salão"_s, u"salao"_s, u"limpeza"_s, u"beleza"_s},
       {u"cleaning_services"_s, u"content_cut"_s, u"spa"_s, u"home_repair_service"_s}},
  };
  return rules;
}

}  // namespace

char32_t iconForKey(const std::optional<QString>& key) {
  if (!key) return kBusinessGlyph;
  return iconTable().value(*key, kBusinessGlyph);
}

// Each rule tries its keywords and then its icon keys before the next rule is looked at, so an
// early rule's icon beats a later rule's keyword. The name "Salão" with the icon "pets" gives
// "saude", although "salão" is a keyword of "servicos".
QString areaForName(const QString& name, const QString& iconKey) {
  const QString lower = name.toLower();
  for (const AreaRule& rule : areaRules()) {
    for (const QString& keyword : rule.keywords)
      if (lower.contains(keyword)) return QString::fromLatin1(rule.area);
    if (rule.iconKeys.contains(iconKey)) return QString::fromLatin1(rule.area);
  }
  return QStringLiteral("geral");
}

QList<WorkspaceTemplate> parseOfficialTemplates(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) throw ModelError(error.errorString());
  if (!doc.isArray()) throw ModelError(QStringLiteral("the catalogue is not a JSON array"));
  QList<WorkspaceTemplate> list;
  for (const QJsonValue& element : doc.array()) {
    if (!element.isObject()) throw ModelError(QStringLiteral("a catalogue element is not an object"));
    const QJsonObject object = element.toObject();
    WorkspaceTemplate t = WorkspaceTemplate::fromJson(object);
    const QString key = t.iconKey;
    WorkspaceTemplate::Changes changes;
    changes.iconKey = key;
    changes.icon = iconForKey(key);
    const QJsonValue area = object.value(QStringLiteral("area"));
    const QString given = area.isString() ? area.toString() : QString();
    // A stored "geral" is treated like a missing area, so the name and icon still get a chance to
    // find a narrower one; areaForName falls back to "geral" itself. Any other non-empty text is
    // taken as it stands, without a check against the rules.
    changes.area = (!given.isEmpty() && given != QStringLiteral("geral")) ? given : areaForName(t.name, key);
    list.append(t.copyWith(changes));
  }
  return list;
}

QCoro::Task<void> loadOfficialTemplates() {
  // Nothing is awaited here, so the file is read synchronously within the coroutine's body.
  readCatalogue();
  co_return;
}

const QList<WorkspaceTemplate>& kOfficialTemplates() {
  // Read on first use: a start that never offers a template never holds the catalogue.
  if (!catalogue().read) readCatalogue();
  // The reference is to the shared list itself. A later loadOfficialTemplates replaces its
  // contents in place, so copy a template that must outlive a reload.
  return catalogue().list;
}

}  // namespace brivanta::templates
