/*
 * Decides what applying a template would do to a workspace, encodes that as the JSON the server
 * receives and words the outcome for the user. Each template page is first given a fate and a list
 * of planned fields; workflows and calendar sources are then checked against those fields, and
 * whatever cannot link is left out with a reason. Template names, not ids, tie pages, mappings and
 * sources together throughout. The report takes page and field results from the plan, but workflow
 * and calendar results from the server's answer.
 */
#include "services/templates/template_apply_plan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace Qt::StringLiterals;

namespace brivanta::templates {

namespace {

QString q(const QString& text) { return u"\""_s + text + u"\""_s; }

// The fields of each page that these workflow mappings and calendar sources name.
QHash<QString, QSet<QString>> fieldsNamedBy(const QList<TemplateWorkflowDef>& workflows,
                                            const QList<TemplateCalendarSourceDef>& sources) {
  // Keyed by template page name. A step that writes to "Pedido" and copies "Nome" from "Cliente"
  // into "Comprador" gives Cliente: {Nome} and Pedido: {Comprador}. It runs once on the whole
  // template, to learn what is wanted, and once on the finished plan, to learn what is still used.
  QHash<QString, QSet<QString>> named;
  for (const TemplateWorkflowDef& workflow : workflows)
    for (const TemplateWorkflowStepDef& step : workflow.steps)
      for (const TemplateFieldMappingDef& m : step.mappings) {
        named[m.sourceEntityName].insert(m.sourceFieldName);
        named[step.documentEntityName].insert(m.targetFieldName);
      }
  for (const TemplateCalendarSourceDef& source : sources)
    for (const std::optional<QString>& name :
         {std::optional(source.dateFieldName), source.endDateFieldName, source.timeFieldName})
      if (name) named[source.entityName].insert(*name);
  return named;
}

// The existing page a template page meets without a decision: the client page for the
// template's client, else the (newest) page of the same name.
const ExistingEntity* counterpart(const TemplateEntityDef& entity, const QList<ExistingEntity>& existing) {
  // A client entity takes the workspace's client page whatever its name; without one it goes on to
  // the match by name.
  if (entity.isClientEntity)
    for (const ExistingEntity& e : existing)
      if (e.isClient()) return &e;
  const ExistingEntity* found = nullptr;
  const QString key = nameKey(entity.name);
  // There is no break, so the last match wins. That is the newest page only as long as the list
  // comes oldest first.
  for (const ExistingEntity& e : existing)
    if (nameKey(e.name) == key) found = &e;
  return found;
}

// Address fields become a count of blocks and stock fields are passed over, because toJson carries
// both in other ways. Fields of text, address, stock and address kinds give one planned field and
// two address blocks.
void planCreated(PlannedPage& page) {
  for (const TemplateFieldDef& field : page.entity.fields) {
    if (field.fieldType == u"endereco"_s) ++page.addressBlocks;
    else if (field.fieldType != u"estoque"_s) page.fields.append({field, std::nullopt});
  }
}

// Needs `page.existing` to be set. A template field without a decision is treated as skipped, so
// nothing is added to the user's page that was not decided on.
void planMerged(PlannedPage& page, const EntityMergeDecision& decision, const QSet<QString>& needed) {
  const ExistingEntity& existing = *page.existing;
  for (const TemplateFieldDef& field : page.entity.fields) {
    const auto d = decision.fieldDecisions.constFind(field.name);
    const FieldAction action = d == decision.fieldDecisions.constEnd() ? FieldAction::skip : d->action;
    // `d` may be the end iterator, but then the action is `skip` and this test stops before
    // reading it. A mapping that carries no field id falls through and is handled like a field to
    // add.
    if (action == FieldAction::mapExisting && d->existingFieldId) {
      page.fields.append({field, d->existingFieldId});
      continue;
    }
    if (action == FieldAction::skip) {
      // Reasons are kept only for fields that a workflow or calendar source names, as these are
      // the ones whose links can fail.
      if (needed.contains(field.name))
        page.unlinkable.insert(field.name, q(field.name) + u" não foi adicionado a "_s + q(existing.name));
      continue;
    }
    const FieldRule rule = fieldRuleFor(field, existing);
    if (field.fieldType == u"endereco"_s) {
      // Set to one rather than counted up, so several address fields still add a single block to a
      // merged page, unlike on a created one.
      if (rule.rule == 4) page.addressBlocks = 1;
    } else if (rule.rule == 1 || rule.rule == 3) {
      // The rule's own note becomes the reason shown if a link to this field is dropped.
      if (needed.contains(field.name)) page.unlinkable.insert(field.name, rule.note);
    } else {
      page.fields.append({field, std::nullopt});
    }
  }
}

// A kept page gives the pieces its fields of the same name and kind; a needed field it lacks
// is added, unless a field of that name but another kind is in the way.
void planKept(PlannedPage& page, const QSet<QString>& needed) {
  const ExistingEntity& existing = *page.existing;
  for (const TemplateFieldDef& field : page.entity.fields) {
    if (!needed.contains(field.name) || field.fieldType == u"endereco"_s || field.fieldType == u"estoque"_s)
      continue;
    const QString key = nameKey(field.name);
    std::optional<qint64> match;
    const ExistingField* otherKind = nullptr;
    // A field with the right name but another kind is only remembered, and the search goes on.
    // With two fields called "Data", the first a text and the second of the wanted kind, the
    // second is matched and the first is ignored.
    for (const ExistingField& f : existing.customFields) {
      if (nameKey(f.name) != key) continue;
      if (f.type == field.fieldType) {
        match = f.id;
        break;
      }
      otherKind = &f;
    }
    if (match) {
      page.fields.append({field, match});
    } else if (otherKind) {
      page.unlinkable.insert(field.name, q(otherKind->name) + u" em "_s + q(existing.name) + u" é do tipo "_s +
                                             fieldKindLabel(otherKind->type) + u", não "_s +
                                             fieldKindLabel(field.fieldType));
    } else if (const FieldRule rule = fieldRuleFor(field, existing); rule.rule == 3) {
      page.unlinkable.insert(field.name, rule.note);
    } else {
      // Provisional: this runs before the links are checked. The last pass of resolveApplyPlan
      // takes the field out again if no surviving workflow or calendar source uses it.
      page.fields.append({field, std::nullopt});
      page.addedForLinks.append(field.name);
    }
  }
}

// Why a page's field cannot be linked.
QString whyUnlinked(const PlannedPage* page, const QString& pageName, const QString& field) {
  // Meant for a link that has already failed. A missing page is the broadest cause and comes
  // first, then the reason noted while the page was planned; a field with neither was not planned
  // from the template.
  if (!page) return u"a página "_s + q(pageName) + u" não faz parte do template"_s;
  const auto reason = page->unlinkable.constFind(field);
  if (reason != page->unlinkable.constEnd()) return *reason;
  return q(field) + u" não é um campo de "_s + q(pageName) + u" no template"_s;
}

// A null page counts as not linked, so callers can pass the result of a page lookup directly.
bool linked(const PlannedPage* page, const QString& field) { return page && page->field(field); }

QString joined(const QStringList& names) {
  QStringList quoted;
  for (const QString& n : names) quoted << q(n);
  return quoted.join(u", "_s);
}

// "1 página criada (A)", "2 páginas criadas (A, B)"; empty for none.
QString counted(const QStringList& names, const QString& one, const QString& many) {
  if (names.isEmpty()) return {};
  return QString::number(names.size()) + u" "_s + (names.size() == 1 ? one : many) + u" ("_s + joined(names) + u")"_s;
}

// A missing key or a value that is not an array gives an empty list.
QStringList textList(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& item : v.toArray()) out << item.toString();
  return out;
}

}  // namespace

// Looks up by the template's field name, also for a field mapped to an existing one. The pointer
// goes into `fields` and is good only until that list changes.
const PlannedField* PlannedPage::field(const QString& name) const {
  for (const PlannedField& f : fields)
    if (f.def.name == name) return &f;
  return nullptr;
}

// The pointer goes into `pages`, so it must not be held while pages are appended.
const PlannedPage* TemplateApplyPlan::page(const QString& name) const {
  for (const PlannedPage& p : pages)
    if (p.entity.name == name) return &p;
  return nullptr;
}

// The order of the passes matters. All pages are planned first, because a mapping may name a page
// that comes later in the template; workflows and calendar sources are then cut down to what
// links; only after that is it known which added fields a kept page really needs.
TemplateApplyPlan resolveApplyPlan(const WorkspaceTemplate& templ, const QList<ExistingEntity>& existing,
                                   const std::optional<TemplateMergePlan>& mergePlan) {
  TemplateApplyPlan plan;
  plan.templateName = templ.name;
  const QHash<QString, QSet<QString>> needs = fieldsNamedBy(templ.workflows, templ.calendarSources);
  for (const TemplateEntityDef& entity : templ.entities) {
    PlannedPage page;
    page.entity = entity;
    const QSet<QString> needed = needs.value(entity.name);
    const EntityMergeDecision* decision = mergePlan ? mergePlan->decisionFor(entity.name) : nullptr;
    // An explicit decision to merge or keep goes before the match by name, and its chosen page may
    // have a different name from the template's.
    if (decision && decision->existing && decision->resolution != ConflictResolution::rename) {
      page.existing = decision->existing;
      page.fate = decision->resolution == ConflictResolution::merge ? PageFate::merged : PageFate::kept;
    } else if (const ExistingEntity* found = counterpart(entity, existing)) {
      page.existing = *found;
      page.fate = PageFate::kept;
    }
    switch (page.fate) {
      case PageFate::created: planCreated(page); break;
      // The dereference holds because `merged` is set only in the branch that has tested
      // `decision`.
      case PageFate::merged: planMerged(page, *decision, needed); break;
      case PageFate::kept: planKept(page, needed); break;
    }
    plan.pages.append(page);
  }

  // Taken by value, as are the steps and calendar sources below, because the copies are trimmed
  // while the template stays untouched.
  for (TemplateWorkflowDef workflow : templ.workflows) {
    QList<TemplateWorkflowStepDef> steps;
    for (TemplateWorkflowStepDef step : workflow.steps) {
      const PlannedPage* target = plan.page(step.documentEntityName);
      if (!target) {
        plan.leftOut << u"a etapa "_s + q(step.documentEntityName) + u" do fluxo "_s + q(workflow.name) +
                            u" (a página não faz parte do template)"_s;
        continue;
      }
      QList<TemplateFieldMappingDef> mappings;
      for (const TemplateFieldMappingDef& m : step.mappings) {
        const PlannedPage* source = plan.page(m.sourceEntityName);
        QString why;
        // The source end is tested first, so when both ends fail only the source's reason is
        // reported.
        if (!linked(source, m.sourceFieldName)) why = whyUnlinked(source, m.sourceEntityName, m.sourceFieldName);
        else if (!linked(target, m.targetFieldName))
          why = whyUnlinked(target, step.documentEntityName, m.targetFieldName);
        if (why.isEmpty()) {
          mappings.append(m);
          continue;
        }
        plan.leftOut << u"a cópia de "_s + q(m.sourceFieldName) + u" para "_s + q(m.targetFieldName) + u" no fluxo "_s +
                            q(workflow.name) + u" ("_s + why + u")"_s;
      }
      step.mappings = mappings;
      // A step stays even if every one of its mappings was dropped; it is then a step that copies
      // nothing.
      steps.append(step);
    }
    workflow.steps = steps;
    // A workflow that lost all its steps is not sent. Each lost step already has its own entry in
    // `leftOut`.
    if (!workflow.steps.isEmpty()) plan.workflows.append(workflow);
  }

  for (TemplateCalendarSourceDef source : templ.calendarSources) {
    const PlannedPage* page = plan.page(source.entityName);
    // A calendar source cannot exist without its date field, so losing that drops the whole
    // source. The end date and time are optional, and losing one of them only clears it.
    if (!linked(page, source.dateFieldName)) {
      plan.leftOut << u"a agenda "_s + q(source.displayName) + u" ("_s +
                          whyUnlinked(page, source.entityName, source.dateFieldName) + u")"_s;
      continue;
    }
    // Pointers, so that `reset` clears the member of the copy about to be appended and not a
    // temporary.
    for (std::optional<QString>* optional : {&source.endDateFieldName, &source.timeFieldName}) {
      if (!*optional || linked(page, **optional)) continue;
      plan.leftOut << u"o campo "_s + q(**optional) + u" da agenda "_s + q(source.displayName) + u" ("_s +
                          whyUnlinked(page, source.entityName, **optional) + u")"_s;
      optional->reset();
    }
    plan.sources.append(source);
  }

  // A kept page gets only the fields of pieces that link in the end.
  const QHash<QString, QSet<QString>> used = fieldsNamedBy(plan.workflows, plan.sources);
  for (PlannedPage& page : plan.pages) {
    if (page.fate != PageFate::kept) continue;
    const QSet<QString> keep = used.value(page.entity.name);
    // Suppose "Total" was added to a kept page for a mapping whose other end did not link. The
    // mapping is in `leftOut`, `used` no longer names "Total", and the field goes. Fields matched
    // to an existing id stay, since they add nothing.
    page.fields.removeIf([&keep](const PlannedField& f) { return !f.existingId && !keep.contains(f.def.name); });
    // Trimmed by the same set as `fields`, so that the two lists keep agreeing on what is added.
    page.addedForLinks.removeIf([&keep](const QString& name) { return !keep.contains(name); });
  }
  return plan;
}

QJsonObject TemplateApplyPlan::toJson(bool samples) const {
  QJsonArray types;
  for (const PlannedPage& planned : pages) {
    const TemplateEntityDef& e = planned.entity;
    // The template's page name is the key by which workflow steps, calendar sources and field
    // references in this same JSON point to the page, even when the workspace's page is called
    // something else.
    QJsonObject type{{u"key"_s, e.name},
                     {u"client"_s, e.isClientEntity && planned.fate == PageFate::created},
                     {u"catalog"_s, e.entityCategory == u"catalogo"_s},
                     {u"address_blocks"_s, planned.addressBlocks}};
    if (planned.existing) {
      // A type carries either `existing_id` or `create` with `order`, so a page that already
      // exists gets no new description, icon or field order.
      type.insert(u"existing_id"_s, planned.existing->id);
    } else {
      QJsonObject create{{u"description"_s, e.description},
                         {u"icon_name"_s, e.iconName},
                         {u"template_type"_s, e.templateType},
                         {u"entity_category"_s, e.entityCategory},
                         {u"has_stock"_s, e.hasStock},
                         {u"is_service"_s, e.isService}};
      if (e.sigla) create.insert(u"sigla"_s, *e.sigla);
      type.insert(u"create"_s, create);
      // Keeps the template's layout, including the blocks that are missing from `fields`. Name,
      // stock and address in that sequence become an object naming the field, then -1, then -2.
      QJsonArray order;
      for (const TemplateFieldDef& field : e.fields) {
        if (field.fieldType == u"estoque"_s) order.append(-1);
        else if (field.fieldType == u"endereco"_s) order.append(-2);
        else order.append(QJsonObject{{u"field"_s, field.name}});
      }
      type.insert(u"order"_s, order);
    }
    QJsonArray fields;
    for (const PlannedField& linkedField : planned.fields) {
      const TemplateFieldDef& f = linkedField.def;
      QJsonObject field{{u"name"_s, f.name}, {u"type"_s, f.fieldType}};
      // A matched field is sent with its id, name and type only; the settings below go with fields
      // that are to be added.
      if (linkedField.existingId) {
        field.insert(u"existing_id"_s, *linkedField.existingId);
      } else {
        field.insert(u"is_required"_s, f.isRequired);
        // An added field never takes over an existing page's identifier.
        field.insert(u"is_identifier"_s, planned.existing ? false : f.isIdentifier);
        field.insert(u"is_long_text"_s, f.isLongText);
        field.insert(u"options"_s, QJsonArray::fromStringList(f.options));
        field.insert(u"selection_type"_s, f.selectionType);
        field.insert(u"financial_type"_s, f.financialType);
        field.insert(u"contributes_to_total"_s, f.contributesToTotal);
        // A reference to a page outside the template stays empty.
        field.insert(u"referenced"_s, f.referencedEntity && page(*f.referencedEntity)
                                          ? QJsonValue(*f.referencedEntity)
                                          : QJsonValue());
      }
      fields.append(field);
    }
    type.insert(u"fields"_s, fields);
    types.append(type);
  }

  QJsonArray flows;
  for (const TemplateWorkflowDef& workflow : workflows) {
    QJsonArray steps;
    for (const TemplateWorkflowStepDef& step : workflow.steps) {
      QJsonArray mappings;
      for (const TemplateFieldMappingDef& m : step.mappings) {
        QJsonObject mapping{{u"source_type"_s, m.sourceEntityName},
                            {u"source_field"_s, m.sourceFieldName},
                            {u"target_field"_s, m.targetFieldName}};
        if (!m.optionMap.isEmpty()) {
          QJsonObject map;
          for (auto it = m.optionMap.begin(); it != m.optionMap.end(); ++it) map.insert(it.key(), it.value());
          // Sent as compact JSON text inside a string rather than as a nested object, and left out
          // altogether when no options are mapped.
          mapping.insert(u"optionMapJson"_s, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
        }
        mappings.append(mapping);
      }
      steps.append(QJsonObject{{u"type"_s, step.documentEntityName}, {u"mappings"_s, mappings}});
    }
    flows.append(QJsonObject{{u"name"_s, workflow.name}, {u"description"_s, workflow.description}, {u"steps"_s, steps}});
  }

  QJsonArray calendar;
  for (const TemplateCalendarSourceDef& s : sources) {
    QJsonObject source{{u"display_name"_s, s.displayName},
                       {u"type"_s, s.entityName},
                       {u"date_field"_s, s.dateFieldName},
                       {u"color_value"_s, s.colorValue.value_or(kDefaultCalendarColor)}};
    // Unset optional parts are omitted, not sent as null.
    if (s.endDateFieldName) source.insert(u"end_date_field"_s, *s.endDateFieldName);
    if (s.timeFieldName) source.insert(u"time_field"_s, *s.timeFieldName);
    if (s.recurrence) source.insert(u"recurrence"_s, *s.recurrence);
    calendar.append(source);
  }
  return {{u"types"_s, types}, {u"workflows"_s, flows}, {u"sources"_s, calendar}, {u"samples"_s, samples}};
}

TemplateApplyReport TemplateApplyReport::from(const TemplateApplyPlan& plan, const QJsonObject& answer) {
  TemplateApplyReport report;
  report.templateName = plan.templateName;
  for (const PlannedPage& page : plan.pages) {
    int added = 0;
    if (page.existing) {
      // Counts what the plan adds to pages that already exist; a created page's fields are not
      // included. Each address block counts as seven fields, so a merged page with two new fields,
      // one mapped field and one block gives 2 + 7 = 9.
      for (const PlannedField& f : page.fields) added += f.existingId ? 0 : 1;
      added += 7 * page.addressBlocks;
    }
    report.fieldsAdded += added;
    // Only kept pages are split by whether they gained fields. A merged page stays under `merged`
    // even when nothing was added to it.
    QStringList& list = page.fate == PageFate::created  ? report.created
                        : page.fate == PageFate::merged ? report.merged
                        : added > 0                     ? report.keptExtended
                                                        : report.kept;
    // An existing page is listed under the workspace's name for it, which the user knows, rather
    // than the template's.
    list << (page.existing ? page.existing->name : page.entity.name);
  }
  report.workflowsCreated = textList(answer.value(u"workflows_created"_s));
  report.workflowsUpdated = textList(answer.value(u"workflows_updated"_s));
  report.workflowsUnchanged = textList(answer.value(u"workflows_unchanged"_s));
  report.sourcesCreated = textList(answer.value(u"sources_created"_s));
  report.sourcesExisting = textList(answer.value(u"sources_existing"_s));
  report.leftOut = plan.leftOut;
  return report;
}

// Merged pages do not count by themselves: a merge that only mapped fields adds nothing. Unchanged
// workflows and calendar sources that already existed are ignored for the same reason.
bool TemplateApplyReport::wroteSomething() const {
  return !created.isEmpty() || fieldsAdded > 0 || !workflowsCreated.isEmpty() || !workflowsUpdated.isEmpty() ||
         !sourcesCreated.isEmpty();
}

// Pages come first, then workflows and calendars after a semicolon, then what was left out. Two
// created pages and one new workflow for the template X give: Template "X": 2 páginas criadas
// ("A", "B"); 1 fluxo criado ("F").
QString TemplateApplyReport::message() const {
  QStringList pages;
  pages << counted(created, u"página criada"_s, u"páginas criadas"_s)
        << counted(merged, u"mesclada"_s, u"mescladas"_s)
        << counted(kept, u"mantida como estava"_s, u"mantidas como estavam"_s)
        << counted(keptExtended, u"mantida com campos novos"_s, u"mantidas com campos novos"_s);
  if (fieldsAdded > 0)
    pages << (fieldsAdded == 1 ? u"1 campo novo nas páginas existentes"_s
                               : QString::number(fieldsAdded) + u" campos novos nas páginas existentes"_s);
  QStringList rest;
  rest << counted(workflowsCreated, u"fluxo criado"_s, u"fluxos criados"_s)
       << counted(workflowsUpdated, u"fluxo atualizado"_s, u"fluxos atualizados"_s)
       << counted(workflowsUnchanged, u"fluxo já existia"_s, u"fluxos já existiam"_s)
       << counted(sourcesCreated, u"agenda criada"_s, u"agendas criadas"_s)
       << counted(sourcesExisting, u"agenda já existia"_s, u"agendas já existiam"_s);
  // `counted` gives an empty string for an empty list; without this removal the joins would leave
  // stray commas.
  pages.removeAll(QString());
  rest.removeAll(QString());
  QString text = u"Template "_s + q(templateName) + u": "_s + pages.join(u", "_s);
  if (!rest.isEmpty()) text += u"; "_s + rest.join(u", "_s);
  text += u"."_s;
  if (!leftOut.isEmpty()) text += u" Ficou de fora: "_s + leftOut.join(u"; "_s) + u"."_s;
  return text;
}

QString applyFailureMessage(const QString& templateName, const QString& reason) {
  return u"Nada do template "_s + q(templateName) + u" foi adicionado: "_s + reason;
}

}  // namespace brivanta::templates
