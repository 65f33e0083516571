/*
 * Builds a small, consistent set of rows in memory for tests to feed to the studio. document()
 * returns the document together with the records its relationship values name, and load() wraps
 * those records with two letterheads and the client type. A test constructs a StudioState from the
 * document and then passes the load to applyLoad. The parts are tied together only by ids, so an
 * id changed in a type must also change in the values that use it. Everything is returned by
 * value, so a test may alter its copy freely.
 */
#pragma once

// A document record type with its client, a related record type and stock items, loaded into
// a studio state without a backend (applyLoad), for the studio's unit and property tests.

#include "../../services/pdf/pdf_fixtures.h"
#include "screens/document_studio/studio_state.h"

namespace studio_fixtures {

using namespace brivanta;
using namespace pdf_fixtures;

// Field ids of the fixture's document type.
enum : qint64 {
  kDocTitle = 101,
  kDocIssued = 102,
  kDocDue = 103,
  kDocClient = 104,
  kDocVehicle = 105,
  kDocItems = 106,
  kDocPaid = 107,
  kDocAmount = 108,
  kDocDescription = 109,
};
// The enums are unscoped with qint64 as their base, so the ids go into field lists and sets
// without casts. Each type has its own hundred, which keeps a field id from matching one of
// another type.
enum : qint64 { kClientName = 201, kClientCity = 202, kClientPhone = 203 };
enum : qint64 { kVehiclePlate = 301, kVehicleModel = 302 };
// These are ids of types, not of records: the client type is 20, its one record is 21.
enum : qint64 { kClientType = 20, kVehicleType = 30, kProductType = 40, kDocType = 10 };

inline CustomEntityRow clientType() {
  // The closing true marks the field that identifies a record, which is where display names come
  // from, as with the plate in a vehicle's card title.
  CustomEntityRow t = type(kClientType, QStringLiteral("Clientes"),
                          {field(kClientName, QStringLiteral("Nome"), FieldType::texto, true),
                           field(kClientCity, QStringLiteral("Cidade"), FieldType::texto),
                           field(kClientPhone, QStringLiteral("Telefone"), FieldType::texto)});
  t.systemCode = QStringLiteral("CLIENTE_PADRAO");
  return t;
}

inline CustomEntityRow vehicleType() {
  return type(kVehicleType, QStringLiteral("Veículos"),
              {field(kVehiclePlate, QStringLiteral("Placa"), FieldType::texto, true),
               field(kVehicleModel, QStringLiteral("Modelo"), FieldType::texto)});
}

inline CustomEntityRow productType() {
  return type(kProductType, QStringLiteral("Produtos"), {field(401, QStringLiteral("Nome"), FieldType::texto, true)});
}

inline CustomEntityRow documentType() {
  CustomFieldRow client = field(kDocClient, QStringLiteral("Cliente"), FieldType::relacionamento);
  // This is the type's only single relationship, so it supplies the client both by type and by the
  // "first single" choice.
  client.referencedEntityId = kClientType;
  // The two date fields matter in this order: an empty header date list is filled with them, 102
  // and then 103.
  CustomEntityRow t =
      type(kDocType, QStringLiteral("Orçamento"),
           {field(kDocTitle, QStringLiteral("Título"), FieldType::texto, true),
            field(kDocIssued, QStringLiteral("Emissão"), FieldType::data),
            field(kDocDue, QStringLiteral("Validade"), FieldType::data), client,
            multiple(kDocVehicle, QStringLiteral("Veículos")), multiple(kDocItems, QStringLiteral("Itens")),
            field(kDocPaid, QStringLiteral("Pago"), FieldType::booleano),
            field(kDocAmount, QStringLiteral("Mão de obra"), FieldType::valor),
            field(kDocDescription, QStringLiteral("Descrição"), FieldType::texto)});
  t.sigla = QStringLiteral("orc");
  return t;
}

// Tests set these by name, as in {.itemLines = 200}. C++ requires such names to follow the order
// of declaration, so moving a member can break callers.
struct Options {
  int itemLines = 3;
  QString description = QStringLiteral("Troca de óleo e filtros");
  // document() creates records for 31 and 32 only; another id here would refer to no loaded
  // record.
  QList<qint64> vehicles = {31, 32};
};

// The document, and every record it refers to.
inline std::pair<EntityInstanceRow, QList<EntityInstanceRow>> document(const Options& o = {}) {
  QList<EntityInstanceRow> records;
  records << record(21, clientType(),
                    {{kClientName, QStringLiteral("Mercado Boa Esperança")},
                     {kClientCity, QStringLiteral("Campinas")},
                     {kClientPhone, QStringLiteral("(19) 3333-4444")}});
  records << record(31, vehicleType(),
                    {{kVehiclePlate, QStringLiteral("ABC1D23")}, {kVehicleModel, QStringLiteral("Gol")}});
  records << record(32, vehicleType(),
                    {{kVehiclePlate, QStringLiteral("XYZ9K87")}, {kVehicleModel, QStringLiteral("Uno")}});
  QList<std::tuple<qint64, double, double>> lines;
  for (int i = 0; i < o.itemLines; ++i) {
    const qint64 id = 1000 + i;
    records << record(id, productType(), {{401, QStringLiteral("Produto %1").arg(i + 1)}});
    lines.append({id, 10.5 + i, 1 + i % 3});
  }
  QStringList vehicleIds;
  for (qint64 id : o.vehicles) vehicleIds << QString::number(id);
  // Values are given by field id. The vehicles are written as a JSON array, "[31, 32]", or "[]"
  // for none, while the items have no value here because their lines go in the last argument.
  EntityInstanceRow doc =
      record(500, documentType(),
             {{kDocTitle, QStringLiteral("Revisão completa")},
              {kDocIssued, QStringLiteral("2024-03-05")},
              {kDocDue, QStringLiteral("2024-04-05")},
              {kDocClient, QStringLiteral("21")},
              {kDocVehicle, QStringLiteral("[") + vehicleIds.join(QStringLiteral(", ")) + QStringLiteral("]")},
              {kDocPaid, QStringLiteral("true")},
              {kDocAmount, QStringLiteral("150.00")},
              {kDocDescription, o.description}},
             {items(kDocItems, lines)});
  doc.documentNumber = 42;
  return {doc, records};
}

inline CompanyProfile profile(const QString& id, bool isDefault) {
  CompanyProfile p;
  p.id = id;
  p.headerName = QStringLiteral("Oficina ") + id;
  p.companyName = QStringLiteral("Oficina Central ") + id;
  p.city = QStringLiteral("Campinas");
  p.state = QStringLiteral("SP");
  p.isDefault = isDefault;
  return p;
}

// Without settings the state starts as for a document with no saved layout. The client type is
// always set, so a test that wants it unknown must reset it before applyLoad.
inline StudioLoad load(const QList<EntityInstanceRow>& records, std::optional<PdfSettingsRow> settings = std::nullopt) {
  StudioLoad l;
  l.settings = std::move(settings);
  l.profiles = {profile(QStringLiteral("p1"), true), profile(QStringLiteral("p2"), false)};
  l.clientTypeId = kClientType;
  l.records = records;
  return l;
}

}  // namespace studio_fixtures
