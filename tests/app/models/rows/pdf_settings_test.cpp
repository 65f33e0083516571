// Reading and writing the PDF layout of a record type, and the letterhead rows.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>

#include "models/model_error.h"
#include "models/rows/company_profile.h"
#include "models/rows/pdf_settings.h"

using namespace brivanta;

namespace {

// Checks that stored PDF settings survive bad or partial JSON key by key, that they and the
// letterhead rows come back equal after writing, and which columns a letterhead save sends. JSON
// literals are parsed, turned into rows with fromJson, inspected through fields and accessors, and
// often written out with toJson and read again. The two readers treat wrong types differently:
// settings fall back and list the bad keys, while a company profile throws. Malformed JSON text
// parses to an empty object here, so a typo in a literal looks like a row with no keys.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Goes through orderedSections, so it shows the sequence after sorting by order, which can differ
// from the stored list.
QStringList orderedIds(const PdfSettingsRow& s) {
  QStringList ids;
  for (const SectionConfig& c : s.orderedSections()) ids << c.sectionId;
  return ids;
}

}  // namespace

class PdfSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyObjectGivesTheDefaults() {
    QStringList problems;
    // An absent key is not a problem, so the list stays empty and the result equals a
    // default-constructed row.
    const PdfSettingsRow s = PdfSettingsRow::fromJson(QJsonObject(), &problems);
    QVERIFY(problems.isEmpty());
    QCOMPARE(s, PdfSettingsRow());
    QCOMPARE(s.sections, StudioSections::defaults());
    QCOMPARE(s.sections.size(), 8);
    // Notes and signatures are the sections a new layout hides, so adding them to a page takes an
    // explicit choice.
    QVERIFY(!s.isSectionVisible("notes"));
    QVERIFY(!s.isSectionVisible("signatures"));
    QCOMPARE(s.signatureFields.size(), 2);
    QCOMPARE(s.signatureFields[1].label, QString("Assinatura Responsável"));
    QCOMPARE(s.totals.finalCashLabel, QString("Total à Vista (com desc.)"));
  }

  // Each row: the stored JSON, what must hold after reading, and the keys reported as bad.
  void readKeyByKey_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("problems");
    // An empty list does not mean a page without sections; it reads as the defaults. Hiding
    // everything takes entries with visible set to false.
    QTest::newRow("empty sections list") << QByteArray(R"({"sections": []})") << "defaultSections" << QStringList();
    QTest::newRow("one section, the rest appended")
        << QByteArray(R"({"sections": [{"sectionId": "totals", "visible": false, "order": 0}]})") << "totalsFirst"
        << QStringList();
    QTest::newRow("unknown section id kept")
        << QByteArray(R"({"sections": [{"sectionId": "mapa", "order": 2.7}]})") << "unknownKept" << QStringList();
    // "A3" and "Landscape" do not match the lowercase names, so they read as A4 and portrait.
    // Unknown text of the right type is not reported, unlike a value of the wrong type.
    QTest::newRow("paper and orientation are case sensitive")
        << QByteArray(R"({"paperSize": "A3", "orientation": "Landscape"})") << "a4Portrait" << QStringList();
    QTest::newRow("letter landscape") << QByteArray(R"({"paperSize": "letter", "orientation": "landscape"})")
                                      << "letterLandscape" << QStringList();
    QTest::newRow("integer margin") << QByteArray(R"({"marginTop": 12})") << "margin12" << QStringList();
    // 5.9 is cut to 5 and merges with the 5 already in the set, leaving {5, 7}.
    QTest::newRow("client ids cut to integers")
        << QByteArray(R"({"visibleClientFieldIds": [5, 5.9, 7]})") << "clientIds" << QStringList();
    QTest::newRow("later field config wins")
        << QByteArray(R"({"fieldConfigs": [{"fieldId": 5, "customLabel": "A"}, {"fieldId": 5, "visible": false}]})")
        << "laterConfig" << QStringList();
    QTest::newRow("stored empty label is a label")
        << QByteArray(R"({"fieldConfigs": [{"fieldId": 9, "customLabel": ""}]})") << "emptyLabel" << QStringList();
    QTest::newRow("signature lines") << QByteArray(R"({"signatureFields": [{"label": ""}, {}]})") << "signatureLabels"
                                     << QStringList();
    QTest::newRow("empty signature list")
        << QByteArray(R"({"signatureFields": []})") << "defaultSignatures" << QStringList();
    QTest::newRow("no signatures entry counts as visible")
        << QByteArray(R"({"sections": [{"sectionId": "header", "order": 0}], "signaturesOnAllPages": true})")
        << "signaturesVisible" << QStringList();
    // One wrongly typed key (or entry) falls back alone; everything else is kept.
    QTest::newRow("margin as text") << QByteArray(R"({"marginTop": "12", "marginLeft": 20, "notesText": "Obs"})")
                                    << "badMarginKeepsRest" << QStringList{"marginTop"};
    // The number 3 as section id makes only that entry drop out. The key is still reported once as
    // "sections", and the valid "fields" entry with its negative order is kept.
    QTest::newRow("section without a text id")
        << QByteArray(R"({"sections": [{"sectionId": 3, "order": 0}, {"sectionId": "fields", "order": -1}],
                          "fontScale": 1.3})")
        << "badSectionKeepsRest" << QStringList{"sections"};
    QTest::newRow("entry that is not an object")
        << QByteArray(R"({"fieldConfigs": [7, {"fieldId": 2, "showQuantity": false}], "logoSize": 40})")
        << "badConfigEntry" << QStringList{"fieldConfigs"};
    // Nested keys are reported with their path, here "totals.showTax", so the message points at
    // the flag and not at the whole totals object.
    QTest::newRow("totals flag of the wrong type")
        << QByteArray(R"({"totals": {"showTax": "no", "taxLabel": "Parcelado"}})") << "badTotalsFlag"
        << QStringList{"totals.showTax"};
    QTest::newRow("sections not a list") << QByteArray(R"({"sections": {"a": 1}, "contentSpacing": 20})")
                                         << "badSectionsType" << QStringList{"sections"};
  }

  void readKeyByKey() {
    QFETCH(QByteArray, json);
    QFETCH(QString, check);
    QFETCH(QStringList, problems);
    QStringList found;
    const PdfSettingsRow s = PdfSettingsRow::fromJson(QJsonDocument::fromJson(json).object(), &found);
    // Compared before the branches, and for every row, so a reader that falls back silently or
    // reports a key too many fails even when the values are right. QCOMPARE returns from the slot
    // on failure, which skips the rest for that row.
    QCOMPARE(found, problems);
    if (check == "defaultSections") {
      QCOMPARE(s.sections, StudioSections::defaults());
    } else if (check == "totalsFirst") {
      // The stored entry stays first and the seven missing sections are appended with their
      // default order and visibility. Totals and header then both have order 0, and the tie goes
      // to the one earlier in the list, so the sort must be stable.
      QCOMPARE(s.sections.first(), (SectionConfig{"totals", false, 0}));
      QCOMPARE(s.sections.size(), 8);
      QCOMPARE(s.sections[1], (SectionConfig{"header", true, 0}));
      QCOMPARE(s.sections.last(), (SectionConfig{"signatures", false, 7}));
      QCOMPARE(orderedIds(s),
               (QStringList{"totals", "header", "doc_info", "client", "fields", "stock_table", "notes", "signatures"}));
    } else if (check == "unknownKept") {
      // The missing visible flag reads as true and 2.7 is cut to 2. An id without a known label is
      // shown as itself.
      QCOMPARE(s.sections.first(), (SectionConfig{"mapa", true, 2}));
      QCOMPARE(StudioSections::label("mapa"), QString("mapa"));
      QCOMPARE(StudioSections::label("notes"), QString("Bloco de Texto Livre"));
    } else if (check == "a4Portrait") {
      QCOMPARE(s.paperSize, StudioPaperSize::a4);
      QCOMPARE(s.orientation, StudioOrientation::portrait);
    } else if (check == "letterLandscape") {
      QCOMPARE(s.paperSize, StudioPaperSize::letter);
      QCOMPARE(s.orientation, StudioOrientation::landscape);
    } else if (check == "margin12") {
      QCOMPARE(s.marginTop, 12.0);
    } else if (check == "clientIds") {
      QCOMPARE(s.visibleClientFieldIds, (QSet<qint64>{5, 7}));
    } else if (check == "laterConfig") {
      // The later entry replaces the earlier one whole and is not merged with it: label "A" is
      // lost, so fieldLabel returns the passed "Nome", and a single entry is written back.
      QCOMPARE(s.fieldConfigs.size(), 1);
      QVERIFY(!s.isFieldVisible(5));
      QCOMPARE(s.fieldLabel(5, "Nome"), QString("Nome"));
      QCOMPARE(s.toJson().value("fieldConfigs").toArray().size(), 1);
    } else if (check == "emptyLabel") {
      // An empty stored label wins over the passed name; only a field without a stored label, such
      // as 10, falls back.
      QCOMPARE(s.fieldLabel(9, "Nome"), QString(""));
      QCOMPARE(s.fieldLabel(10, "Outro"), QString("Outro"));
    } else if (check == "signatureLabels") {
      // The same distinction applies to signatures: "" is kept, while a missing label becomes
      // "Assinatura".
      QCOMPARE(s.signatureFields, (QList<SignatureField>{{""}, {"Assinatura"}}));
    } else if (check == "defaultSignatures") {
      QCOMPARE(s.signatureFields, PdfSettingsRow::defaultSignatureFields());
    } else if (check == "signaturesVisible") {
      QVERIFY(s.signaturesOnAllPages);
      // The stored list lacks it, so the appended default entry (hidden) answers.
      QVERIFY(!s.isSectionVisible("signatures"));
      // Reading fills in missing sections, so a list without signatures can only be made by hand.
      // In such a list the section counts as visible, the opposite of the hidden default entry.
      PdfSettingsRow bare = s;
      bare.sections = {SectionConfig{"header", true, 0}};
      QVERIFY(bare.isSectionVisible("signatures"));
    } else if (check == "badMarginKeepsRest") {
      QCOMPARE(s.marginTop, 10.0);
      QCOMPARE(s.marginLeft, 20.0);
      QCOMPARE(s.notesText, QString("Obs"));
    } else if (check == "badSectionKeepsRest") {
      QCOMPARE(s.sections.first(), (SectionConfig{"fields", true, -1}));
      QCOMPARE(s.sections.size(), 8);
      QCOMPARE(s.fontScale, 1.3);
    } else if (check == "badConfigEntry") {
      // The entry 7 is dropped but the object after it still applies, hiding the quantity of field
      // 2. Field 3 has no config and shows its quantity.
      QVERIFY(!s.fieldShowQuantity(2));
      QVERIFY(s.fieldShowQuantity(3));
      QCOMPARE(s.logoSize, 40.0);
    } else if (check == "badTotalsFlag") {
      // The bad flag alone returns to its default, true, while the label beside it is kept.
      QVERIFY(s.totals.showTax);
      QCOMPARE(s.totals.taxLabel, QString("Parcelado"));
    } else if (check == "badSectionsType") {
      QCOMPARE(s.sections, StudioSections::defaults());
      QCOMPARE(s.contentSpacing, 20.0);
    } else {
      // Stops a row whose check name is misspelled or has no branch from passing without testing
      // anything.
      QFAIL(qPrintable("unknown check " + check));
    }
  }

  // A key that toJson forgets or fromJson ignores comes back as its default, so the comparison
  // catches it only for fields set here to something else. A new setting needs a non-default value
  // in this slot to be covered.
  void writesAndReadsBack() {
    PdfSettingsRow s;
    s.paperSize = StudioPaperSize::a3;
    s.orientation = StudioOrientation::landscape;
    s.marginBottom = 35;
    s.fontScale = 0.7;
    s.signaturesOnAllPages = true;
    s.signatureFields = {{"Cliente"}};
    s.headerDateFieldIds = {4, 9, 2, 11};  // the reader does not cut to three
    s.sections[2].visible = false;
    s.fieldConfigs.insert(5, FieldConfig{5, false, "Rótulo", false});
    s.fieldConfigs.insert(6, FieldConfig{6, true, std::nullopt, true});
    s.visibleClientFieldIds = {1, 3};
    s.totals.showFinalCash = false;
    s.totals.valorTotalLabel = "Total geral";
    s.notesText = "Válido por 15 dias — sem juros…";
    s.relatedFieldSelections.insert("12", {3, 4});

    const QJsonObject json = s.toJson();
    // An unset profile id is left out rather than written as null, which is why 18 keys are
    // counted before it is set. The count has to change with any key added to the output.
    QVERIFY(!json.contains("selectedProfileId"));
    QVERIFY(json.value("fieldConfigs").isArray());
    // Index 1 is meant to be field 6, the config without a label, so this relies on field 5 being
    // written first. Leaving the key out matters, because an empty text would read back as a real
    // label.
    QVERIFY(!json.value("fieldConfigs").toArray().at(1).toObject().contains("customLabel"));
    QCOMPARE(json.keys().size(), 18);
    QCOMPARE(PdfSettingsRow::fromJson(json), s);

    s.selectedProfileId = "perfil-1";
    QCOMPARE(s.toJson().value("selectedProfileId").toString(), QString("perfil-1"));
    // Through text, as the column stores it.
    const QJsonObject again = QJsonDocument::fromJson(QJsonDocument(s.toJson()).toJson()).object();
    QCOMPARE(PdfSettingsRow::fromJson(again), s);
  }

  void fieldConfigLabels() {
    const FieldConfig c{5, true, "Antigo", true};
    // c is const, so withLabel has to return a changed copy. Passing true as second argument
    // clears the label even though "Novo" is given, and the field shows its own name again.
    QCOMPARE(c.withLabel("Novo").customLabel, std::optional<QString>("Novo"));
    QCOMPARE(c.withLabel("Novo", true).customLabel, std::nullopt);
  }

  void companyProfiles_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("headerName");
    QTest::addColumn<QString>("workspaceId");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<QString>("companyName");
    QTest::newRow("full row") << QByteArray(R"({"id": "p1", "workspace_id": "w1", "header_name": "Matriz",
        "company_name": "Oficina Silva", "city": "Recife", "state": "PE", "is_default": true, "logo_url": null})")
                              << "Matriz"
                              << "w1" << true << "Oficina Silva";
    // A null flag reads as false and a missing workspace id as empty text, while the missing names
    // stay absent optionals.
    QTest::newRow("only an id and a null default") << QByteArray(R"({"id": "p2", "is_default": null})") << "<absent>"
                                                   << "" << false << "<absent>";
    QTest::newRow("empty texts stay apart from absent ones")
        << QByteArray(R"({"id": "p3", "workspace_id": "w1", "header_name": "", "company_name": ""})") << ""
        << "w1" << false << "";
  }

  void companyProfiles() {
    QFETCH(QByteArray, row);
    QFETCH(QString, headerName);
    QFETCH(QString, workspaceId);
    QFETCH(bool, isDefault);
    QFETCH(QString, companyName);
    const CompanyProfile p = CompanyProfile::fromJson(QJsonDocument::fromJson(row).object());
    // The marker "<absent>" lets one text column tell a missing value from an empty one, which
    // value_or("") would blur.
    QCOMPARE(p.headerName.value_or("<absent>"), headerName);
    QCOMPARE(p.workspaceId, workspaceId);
    QCOMPARE(p.isDefault, isDefault);
    QCOMPARE(p.companyName.value_or("<absent>"), companyName);
    QVERIFY(!p.logoUrl);
    const QJsonObject json = p.toJson();
    // All 11 keys are written even for the row that had only an id and a null flag, and the absent
    // ones must read back as absent for the equality below to hold.
    QCOMPARE(json.size(), 11);
    QCOMPARE(CompanyProfile::fromJson(json), p);
  }

  // What a settings save writes: the edited texts as text (never null), the header name only
  // when given, no logo for an empty one, and neither the id nor the default flag.
  void companyProfileSaveColumns() {
    CompanyProfile p = CompanyProfile::fromJson(
        parse(R"({"id": "p", "workspace_id": "w", "is_default": true, "city": "Recife", "logo_url": ""})"));
    QJsonObject columns = p.saveColumns();
    // These are the 11 keys of toJson less id and is_default, so saving cannot change which
    // profile is the default.
    QCOMPARE(columns.size(), 9);
    QVERIFY(!columns.contains(QStringLiteral("id")) && !columns.contains(QStringLiteral("is_default")));
    QCOMPARE(columns.value(QStringLiteral("workspace_id")), QJsonValue(QStringLiteral("w")));
    // QJsonValue(QString()) is a JSON string, not null, so this fails if the missing company name
    // is sent as null.
    QCOMPARE(columns.value(QStringLiteral("company_name")), QJsonValue(QString()));
    QCOMPARE(columns.value(QStringLiteral("city")), QJsonValue(QStringLiteral("Recife")));
    // isNull is false for a missing key, which reads as undefined, so this also proves that the
    // column is sent and would clear an old value.
    QVERIFY(columns.value(QStringLiteral("header_name")).isNull());
    QVERIFY(columns.value(QStringLiteral("logo_url")).isNull());
    p.headerName = QStringLiteral("Matriz");
    p.logoUrl = QStringLiteral("https://example.invalid/logo.png");
    columns = p.saveColumns();
    QCOMPARE(columns.value(QStringLiteral("header_name")), QJsonValue(QStringLiteral("Matriz")));
    QCOMPARE(columns.value(QStringLiteral("logo_url")), QJsonValue(QStringLiteral("https://example.invalid/logo.png")));
  }

  void companyProfileOfTheWrongType() {
    // A number where text is expected throws ModelError for the whole row, with no fallback and no
    // problems list, so callers reading profiles must be ready to catch it.
    QVERIFY_THROWS_EXCEPTION(ModelError, CompanyProfile::fromJson(parse(R"({"id": "p", "cnpj": 123})")));
  }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(PdfSettingsTest)
#include "pdf_settings_test.moc"
