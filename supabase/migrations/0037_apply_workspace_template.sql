-- Adding a template to a workspace is one transaction. The application resolves the template
-- against the workspace's pages (each page created, merged or kept, and the field of the page
-- each workflow mapping and calendar source links to); this procedure writes that plan whole
-- or not at all. A call repeated with the same client key gets the first call's answer.

CREATE TABLE private.template_applies (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  client_key uuid NOT NULL,
  answer jsonb NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (workspace_id, client_key)
);
-- Read and written only by the definer functions below.
ALTER TABLE private.template_applies ENABLE ROW LEVEL SECURITY;

CREATE FUNCTION private.template_apply_answer(ws text, key uuid) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT a.answer FROM private.template_applies a WHERE a.workspace_id = ws AND a.client_key = key
$$;

CREATE FUNCTION private.keep_template_apply(ws text, key uuid, answer jsonb) RETURNS void
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
  INSERT INTO private.template_applies (workspace_id, client_key, answer) VALUES (ws, key, answer)
$$;

-- One key of each of a workflow's steps (its type's name or id), as text, in step order.
CREATE FUNCTION private.workflow_step_keys(steps jsonb, key text) RETURNS text[]
LANGUAGE sql IMMUTABLE SET search_path = '' AS $$
  SELECT coalesce(array_agg(coalesce(s ->> key, '') ORDER BY i), '{}')
  FROM jsonb_array_elements(CASE WHEN jsonb_typeof(steps) = 'array' THEN steps ELSE '[]' END)
       WITH ORDINALITY AS e (s, i)
$$;

-- Whether a stored workflow has a field mapping that points at no field (left empty by an
-- earlier apply, or its field deleted since): such a flow is rewritten from the template.
CREATE FUNCTION private.workflow_has_loose_mappings(steps jsonb) RETURNS boolean
LANGUAGE sql STABLE SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1
    FROM jsonb_array_elements(CASE WHEN jsonb_typeof(steps) = 'array' THEN steps ELSE '[]' END) AS s,
         jsonb_array_elements(CASE WHEN jsonb_typeof(s -> 'mappings') = 'array' THEN s -> 'mappings' ELSE '[]' END) AS m
    WHERE jsonb_typeof(m -> 'sourceFieldId') IS DISTINCT FROM 'number'
       OR jsonb_typeof(m -> 'targetFieldId') IS DISTINCT FROM 'number'
       OR NOT EXISTS (SELECT 1 FROM public.custom_fields f WHERE f.id = (m ->> 'sourceFieldId')::bigint)
       OR NOT EXISTS (SELECT 1 FROM public.custom_fields f WHERE f.id = (m ->> 'targetFieldId')::bigint))
$$;

-- A record's empty values for the slots of a record type.
CREATE FUNCTION private.blank_slots(p_entity_id bigint) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = '' AS $$
  SELECT coalesce(jsonb_agg(to_jsonb(''::text)), '[]')
  FROM private.field_slots(p_entity_id) s WHERE s.slot IS NOT NULL
$$;

-- p_plan:
--   types:     [{key, existing_id | create: {description, icon_name, sigla, template_type,
--                entity_category, has_stock, is_service}, client, catalog,
--                fields: [{name, type, existing_id} | {name, type, is_required, is_identifier,
--                          is_long_text, options, selection_type, financial_type,
--                          contributes_to_total, referenced (a type key)}],
--                address_blocks, order: [{field: name} | -1 | -2] (new types only)}]
--   workflows: [{name, description, steps: [{type, mappings: [{source_type, source_field,
--                target_field, optionMapJson}]}]}]
--   sources:   [{display_name, type, date_field, end_date_field, time_field, color_value,
--                recurrence}]
--   samples:   true for a sample client, catalogue items and one started run
-- Every name a piece uses must be a field the plan lists for that type. Answers
-- {types: {key: id}, fields_added, workflows_created, workflows_updated, workflows_unchanged,
--  sources_created, sources_existing, samples}, or {…, repeated: true} for a known key.
CREATE FUNCTION public.apply_workspace_template(p_workspace_id text, p_client_key uuid, p_plan jsonb)
RETURNS jsonb
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  answer jsonb;
  piece text;
  t jsonb;
  f jsonb;
  w jsonb;
  st jsonb;
  m jsonb;
  s jsonb;
  o jsonb;
  types jsonb := '{}';
  fields jsonb := '{}';
  type_fields jsonb;
  type_id bigint;
  field_id bigint;
  ref bigint;
  new_ids jsonb;
  new_order jsonb;
  added integer := 0;
  blocks integer;
  flow_steps jsonb;
  flow_mappings jsonb;
  src text;
  tgt text;
  wf_key text;
  wf_name text;
  cand text;
  n integer;
  wf public.workflows;
  same public.workflows;
  first_flow bigint;
  created_flows jsonb := '[]';
  updated_flows jsonb := '[]';
  unchanged_flows jsonb := '[]';
  created_sources jsonb := '[]';
  existing_sources jsonb := '[]';
  date_id bigint;
  samples jsonb := 'null';
  client_type bigint;
  name_slot integer;
  sample_client bigint;
  client_values jsonb;
  client_name text;
  items jsonb := '[]';
  run_id bigint;
  doc_types bigint[];
  shared integer;
  numbered bigint[] := '{}';
  doc_number integer;
  record_ids bigint[] := '{}';
  first_type bigint;
  first_record bigint;
  rec_id bigint;
  vals jsonb;
  slot integer;
BEGIN
  PERFORM private.require_member(p_workspace_id);
  IF NOT private.is_admin(p_workspace_id) THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = 'Apenas donos e administradores podem adicionar páginas de templates.';
  END IF;
  -- One apply at a time per workspace: two at once would both find a page missing.
  PERFORM pg_advisory_xact_lock(hashtext('apply_workspace_template'), hashtext(p_workspace_id));
  answer := private.template_apply_answer(p_workspace_id, p_client_key);
  IF answer IS NOT NULL THEN
    RETURN answer || '{"repeated": true}';
  END IF;

  -- Types: the kept and merged ones checked, the new ones inserted (the client type locked).
  FOR t IN SELECT value FROM jsonb_array_elements(coalesce(p_plan -> 'types', '[]')) LOOP
    IF t ? 'existing_id' THEN
      SELECT e.id INTO type_id FROM public.custom_entities e
      WHERE e.id = (t ->> 'existing_id')::bigint AND e.workspace_id = p_workspace_id;
      IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'BV001',
          MESSAGE = format('A página "%s" não existe mais no workspace. Abra o template de novo.', t ->> 'key');
      END IF;
    ELSE
      piece := format('a página "%s"', t ->> 'key');
      INSERT INTO public.custom_entities (workspace_id, name, description, icon_name, sigla, template_type,
                                          entity_category, has_stock, is_service, system_code, is_deletable)
      VALUES (p_workspace_id, t ->> 'key', t -> 'create' ->> 'description', t -> 'create' ->> 'icon_name',
              t -> 'create' ->> 'sigla', coalesce(t -> 'create' ->> 'template_type', 'entidade'),
              t -> 'create' ->> 'entity_category', coalesce((t -> 'create' ->> 'has_stock')::boolean, false),
              coalesce((t -> 'create' ->> 'is_service')::boolean, false),
              CASE WHEN (t ->> 'client')::boolean THEN 'CLIENTE_PADRAO' END,
              NOT coalesce((t ->> 'client')::boolean, false))
      RETURNING id INTO type_id;
    END IF;
    types := types || jsonb_build_object(t ->> 'key', type_id);
  END LOOP;

  -- Fields: linked ones checked (still on the page, still of the kind the piece needs), the
  -- others added in plan order, then the address blocks, then the page's order.
  FOR t IN SELECT value FROM jsonb_array_elements(coalesce(p_plan -> 'types', '[]')) LOOP
    type_id := (types ->> (t ->> 'key'))::bigint;
    type_fields := '{}';
    new_ids := '[]';
    FOR f IN SELECT value FROM jsonb_array_elements(coalesce(t -> 'fields', '[]')) LOOP
      IF f ? 'existing_id' THEN
        SELECT cf.id INTO field_id FROM public.custom_fields cf
        WHERE cf.id = (f ->> 'existing_id')::bigint AND cf.entity_id = type_id AND cf.type = f ->> 'type';
        IF NOT FOUND THEN
          RAISE EXCEPTION USING ERRCODE = 'BV001',
            MESSAGE = format('O campo "%s" de "%s" mudou desde que o template foi aberto. Abra o template de novo.',
                             f ->> 'name', t ->> 'key');
        END IF;
      ELSE
        piece := format('o campo "%s" de "%s"', f ->> 'name', t ->> 'key');
        ref := CASE WHEN f ->> 'referenced' IS NULL THEN NULL ELSE (types ->> (f ->> 'referenced'))::bigint END;
        INSERT INTO public.custom_fields (entity_id, name, type, is_required, is_identifier, is_long_text, options,
                                          selection_type, financial_type, contributes_to_total, referenced_entity_id)
        VALUES (type_id, f ->> 'name', f ->> 'type', coalesce((f ->> 'is_required')::boolean, false),
                coalesce((f ->> 'is_identifier')::boolean, false), coalesce((f ->> 'is_long_text')::boolean, false),
                coalesce(f -> 'options', '[]'), coalesce(f ->> 'selection_type', 'unica'),
                coalesce(f ->> 'financial_type', 'nenhum'), coalesce((f ->> 'contributes_to_total')::boolean, false),
                ref)
        RETURNING id INTO field_id;
        added := added + 1;
        new_ids := new_ids || to_jsonb(field_id);
      END IF;
      type_fields := type_fields || jsonb_build_object(f ->> 'name', field_id);
    END LOOP;
    fields := fields || jsonb_build_object(t ->> 'key', type_fields);

    blocks := coalesce((t ->> 'address_blocks')::integer, 0);
    IF blocks > 0 THEN
      piece := format('o endereço de "%s"', t ->> 'key');
      INSERT INTO public.custom_fields (entity_id, name, type, is_required, is_identifier, is_long_text, options,
                                        selection_type, financial_type, contributes_to_total)
      SELECT type_id, a.name, a.kind, false, false, false, '[]', 'unica', 'nenhum', false
      FROM generate_series(1, blocks) AS b,
           (VALUES (1, 'Rua / Avenida', 'texto'), (2, 'Número', 'texto'), (3, 'Bairro', 'texto'),
                   (4, 'Cidade', 'texto'), (5, 'Estado', 'texto'), (6, 'CEP', 'telefone'),
                   (7, 'Complemento', 'texto')) AS a (pos, name, kind)
      ORDER BY b, a.pos;
      added := added + 7 * blocks;
    END IF;

    piece := format('a ordem dos campos de "%s"', t ->> 'key');
    IF NOT (t ? 'existing_id') THEN
      SELECT coalesce(jsonb_agg(CASE WHEN jsonb_typeof(e) = 'object' THEN type_fields -> (e ->> 'field') ELSE e END
                                ORDER BY i), '[]')
      INTO new_order FROM jsonb_array_elements(coalesce(t -> 'order', '[]')) WITH ORDINALITY AS x (e, i);
      IF EXISTS (SELECT 1 FROM jsonb_array_elements(new_order) e WHERE jsonb_typeof(e) <> 'number') THEN
        RAISE EXCEPTION USING ERRCODE = 'BV001', MESSAGE = format('Plano inválido para "%s".', t ->> 'key');
      END IF;
      UPDATE public.custom_entities SET field_order = new_order WHERE id = type_id;
    ELSIF jsonb_array_length(new_ids) > 0 OR blocks > 0 THEN
      UPDATE public.custom_entities
      SET field_order = (CASE WHEN jsonb_typeof(field_order) = 'array' THEN field_order ELSE '[]' END) || new_ids
                        || CASE WHEN blocks > 0 THEN '[-2]'::jsonb ELSE '[]' END
      WHERE id = type_id;
    END IF;
  END LOOP;

  -- Workflows: the same flow found under its name or a numbered one is kept, or rewritten when
  -- its steps point at other types or a mapping points at no field; else a new one is added
  -- under the first free name.
  FOR w IN SELECT value FROM jsonb_array_elements(coalesce(p_plan -> 'workflows', '[]')) LOOP
    piece := format('o fluxo "%s"', w ->> 'name');
    flow_steps := '[]';
    FOR st IN SELECT value FROM jsonb_array_elements(coalesce(w -> 'steps', '[]')) LOOP
      flow_mappings := '[]';
      FOR m IN SELECT value FROM jsonb_array_elements(coalesce(st -> 'mappings', '[]')) LOOP
        src := fields -> (m ->> 'source_type') ->> (m ->> 'source_field');
        tgt := fields -> (st ->> 'type') ->> (m ->> 'target_field');
        IF src IS NULL OR tgt IS NULL THEN
          RAISE EXCEPTION USING ERRCODE = 'BV001',
            MESSAGE = format('Plano inválido: o fluxo "%s" liga "%s" a "%s", que o plano não traz.',
                             w ->> 'name', m ->> 'source_field', m ->> 'target_field');
        END IF;
        o := jsonb_build_object('sourceFieldId', src::bigint, 'sourceFieldName', m ->> 'source_field',
                                'targetFieldId', tgt::bigint, 'targetFieldName', m ->> 'target_field');
        IF m ? 'optionMapJson' THEN
          o := o || jsonb_build_object('optionMapJson', m -> 'optionMapJson');
        END IF;
        flow_mappings := flow_mappings || jsonb_build_array(o);
      END LOOP;
      IF NOT types ? (st ->> 'type') THEN
        RAISE EXCEPTION USING ERRCODE = 'BV001',
          MESSAGE = format('Plano inválido: a etapa "%s" não é uma página do plano.', st ->> 'type');
      END IF;
      flow_steps := flow_steps || jsonb_build_array(jsonb_build_object(
        'documentTemplateId', (types ->> (st ->> 'type'))::bigint, 'documentTemplateName', st ->> 'type',
        'mappings', flow_mappings));
    END LOOP;
    CONTINUE WHEN jsonb_array_length(flow_steps) = 0;

    wf_name := w ->> 'name';
    wf_key := lower(btrim(wf_name));
    same := NULL;
    n := 1;
    LOOP
      cand := CASE WHEN n = 1 THEN wf_key ELSE lower(btrim(wf_name || ' (' || n || ')')) END;
      SELECT * INTO wf FROM public.workflows x
      WHERE x.workspace_id = p_workspace_id AND lower(btrim(x.name)) = cand ORDER BY x.id DESC LIMIT 1;
      EXIT WHEN NOT FOUND;
      IF private.workflow_step_keys(wf.steps, 'documentTemplateName')
         = private.workflow_step_keys(flow_steps, 'documentTemplateName') THEN
        same := wf;
        EXIT;
      END IF;
      n := n + 1;
    END LOOP;

    IF same.id IS NOT NULL THEN
      IF private.workflow_step_keys(same.steps, 'documentTemplateId') = private.workflow_step_keys(flow_steps, 'documentTemplateId')
         AND NOT private.workflow_has_loose_mappings(same.steps) THEN
        unchanged_flows := unchanged_flows || to_jsonb(same.name);
      ELSE
        UPDATE public.workflows
        SET steps = flow_steps, description = coalesce(nullif(w ->> 'description', ''), description)
        WHERE id = same.id;
        updated_flows := updated_flows || to_jsonb(same.name);
      END IF;
      first_flow := coalesce(first_flow, same.id);
      CONTINUE;
    END IF;
    cand := wf_name;
    n := 2;
    WHILE EXISTS (SELECT 1 FROM public.workflows x
                  WHERE x.workspace_id = p_workspace_id AND lower(btrim(x.name)) = lower(btrim(cand))) LOOP
      cand := wf_name || ' (' || n || ')';
      n := n + 1;
    END LOOP;
    INSERT INTO public.workflows (workspace_id, name, description, steps, is_archived)
    VALUES (p_workspace_id, cand, nullif(w ->> 'description', ''), flow_steps, false)
    RETURNING id INTO field_id;
    first_flow := coalesce(first_flow, field_id);
    created_flows := created_flows || to_jsonb(cand);
  END LOOP;

  -- Calendar sources: one per type and date field.
  FOR s IN SELECT value FROM jsonb_array_elements(coalesce(p_plan -> 'sources', '[]')) LOOP
    piece := format('a agenda "%s"', s ->> 'display_name');
    type_id := (types ->> (s ->> 'type'))::bigint;
    date_id := (fields -> (s ->> 'type') ->> (s ->> 'date_field'))::bigint;
    IF type_id IS NULL OR date_id IS NULL THEN
      RAISE EXCEPTION USING ERRCODE = 'BV001',
        MESSAGE = format('Plano inválido: a agenda "%s" não tem sua data no plano.', s ->> 'display_name');
    END IF;
    IF EXISTS (SELECT 1 FROM public.calendar_entity_sources c
               WHERE c.workspace_id = p_workspace_id AND c.template_id = type_id AND c.date_field_id = date_id) THEN
      existing_sources := existing_sources || to_jsonb(s ->> 'display_name');
      CONTINUE;
    END IF;
    INSERT INTO public.calendar_entity_sources (workspace_id, template_id, date_field_id, end_date_field_id,
                                                time_field_id, display_name, color_value, recurrence)
    VALUES (p_workspace_id, type_id, date_id,
            (fields -> (s ->> 'type') ->> (s ->> 'end_date_field'))::bigint,
            (fields -> (s ->> 'type') ->> (s ->> 'time_field'))::bigint,
            s ->> 'display_name', coalesce((s ->> 'color_value')::bigint, 4287837414), s ->> 'recurrence');
    created_sources := created_sources || to_jsonb(s ->> 'display_name');
  END LOOP;

  -- Samples: the workspace's sample client, one item in each catalogue type without records,
  -- and a started run of the first workflow when it has none.
  IF coalesce((p_plan ->> 'samples')::boolean, false) THEN
    piece := 'os dados de exemplo';
    SELECT e.id INTO client_type FROM public.custom_entities e
    WHERE e.workspace_id = p_workspace_id AND e.system_code = 'CLIENTE_PADRAO';
  END IF;
  IF client_type IS NOT NULL THEN
    samples := jsonb_build_object('client', false, 'items', 0, 'run', false);
    SELECT sl.slot INTO name_slot FROM private.field_slots(client_type) sl
    JOIN public.custom_fields cf ON cf.id = sl.field_id
    WHERE sl.slot IS NOT NULL AND cf.is_identifier ORDER BY sl.slot LIMIT 1;
    IF name_slot IS NULL AND jsonb_array_length(private.blank_slots(client_type)) > 0 THEN
      name_slot := 0;
    END IF;
    IF name_slot IS NOT NULL THEN
      SELECT i.id, i.field_values INTO sample_client, client_values FROM public.entity_instances i
      WHERE i.template_id = client_type AND i.field_values ->> name_slot = 'Cliente Exemplo' ORDER BY i.id LIMIT 1;
    END IF;
    IF sample_client IS NULL THEN
      client_values := private.blank_slots(client_type);
      IF name_slot IS NOT NULL THEN
        client_values := jsonb_set(client_values, ARRAY[name_slot::text], '"Cliente Exemplo"');
      END IF;
      INSERT INTO public.entity_instances (workspace_id, template_id, field_values)
      VALUES (p_workspace_id, client_type, client_values) RETURNING id INTO sample_client;
      samples := samples || '{"client": true}';
    END IF;

    FOR t IN SELECT value FROM jsonb_array_elements(coalesce(p_plan -> 'types', '[]')) LOOP
      CONTINUE WHEN NOT coalesce((t ->> 'catalog')::boolean, false);
      type_id := (types ->> (t ->> 'key'))::bigint;
      CONTINUE WHEN EXISTS (SELECT 1 FROM public.entity_instances i WHERE i.template_id = type_id);
      vals := private.blank_slots(type_id);
      SELECT sl.slot INTO slot FROM private.field_slots(type_id) sl
      JOIN public.custom_fields cf ON cf.id = sl.field_id
      WHERE sl.slot IS NOT NULL AND cf.is_identifier ORDER BY sl.slot LIMIT 1;
      IF slot IS NULL AND jsonb_array_length(vals) > 0 THEN
        slot := 0;
      END IF;
      IF slot IS NOT NULL THEN
        vals := jsonb_set(vals, ARRAY[slot::text], to_jsonb((t ->> 'key') || ' (exemplo)'));
      END IF;
      INSERT INTO public.entity_instances (workspace_id, template_id, field_values)
      VALUES (p_workspace_id, type_id, vals) RETURNING id INTO rec_id;
      items := items || jsonb_build_array(jsonb_build_object('type', type_id, 'id', rec_id));
      samples := jsonb_set(samples, '{items}', to_jsonb((samples ->> 'items')::integer + 1));
    END LOOP;

    SELECT * INTO wf FROM public.workflows x WHERE x.id = first_flow;
    IF FOUND AND NOT EXISTS (SELECT 1 FROM public.workflow_executions r WHERE r.workflow_id = wf.id) THEN
      SELECT e.value #>> '{}' INTO client_name
      FROM jsonb_array_elements(client_values) WITH ORDINALITY AS e (value, i)
      WHERE coalesce(e.value #>> '{}', '') <> '' ORDER BY e.i LIMIT 1;
      client_name := coalesce(client_name, 'Registro #' || sample_client);
      INSERT INTO public.workflow_executions (workspace_id, workflow_id, client_id, client_name,
                                              document_instance_ids, current_step_index, is_completed)
      VALUES (p_workspace_id, wf.id, sample_client, client_name, '{}', 0, false)
      RETURNING id INTO run_id;
      SELECT array_agg(DISTINCT e.id) INTO doc_types
      FROM jsonb_array_elements(wf.steps) x
      JOIN public.custom_entities e ON e.id = (x.value ->> 'documentTemplateId')::bigint
      WHERE e.template_type = 'documento';
      IF doc_types IS NOT NULL THEN
        shared := public.allocate_shared_document_number(doc_types);
      END IF;
      FOR st IN SELECT x.value FROM jsonb_array_elements(wf.steps) WITH ORDINALITY AS x (value, i) ORDER BY x.i LOOP
        type_id := (st ->> 'documentTemplateId')::bigint;
        CONTINUE WHEN NOT EXISTS (SELECT 1 FROM public.custom_entities e WHERE e.id = type_id);
        vals := private.blank_slots(type_id);
        slot := NULL;
        SELECT sl.slot INTO slot FROM public.custom_fields cf
        JOIN private.field_slots(type_id) sl ON sl.field_id = cf.id
        WHERE cf.entity_id = type_id AND (lower(cf.name) = 'cliente' OR cf.referenced_entity_id = client_type)
        ORDER BY cf.id LIMIT 1;
        IF slot IS NOT NULL THEN
          vals := jsonb_set(vals, ARRAY[slot::text], to_jsonb(sample_client::text));
        END IF;
        doc_number := NULL;
        IF type_id = ANY (coalesce(doc_types, '{}')) THEN
          IF type_id = ANY (numbered) THEN
            doc_number := public.allocate_document_number(type_id);
          ELSE
            doc_number := shared;
            numbered := numbered || type_id;
          END IF;
        END IF;
        INSERT INTO public.entity_instances (workspace_id, template_id, field_values, client_instance_id,
                                             document_number, workflow_execution_id)
        VALUES (p_workspace_id, type_id, vals, sample_client, doc_number, run_id)
        RETURNING id INTO rec_id;
        record_ids := record_ids || rec_id;
        IF first_record IS NULL THEN
          first_record := rec_id;
          first_type := type_id;
        END IF;
      END LOOP;
      UPDATE public.workflow_executions SET document_instance_ids = record_ids WHERE id = run_id;
      samples := samples || '{"run": true}';

      -- The run's first document lists a sample item in its first multiple relation to one.
      IF first_record IS NOT NULL THEN
        SELECT cf.id, i.value ->> 'id' INTO field_id, src
        FROM public.custom_fields cf
        JOIN jsonb_array_elements(items) i ON (i.value ->> 'type')::bigint = cf.referenced_entity_id
        WHERE cf.entity_id = first_type AND cf.type = 'relacionamento' AND cf.selection_type = 'multipla'
        ORDER BY cf.id LIMIT 1;
        IF field_id IS NOT NULL AND src IS NOT NULL THEN
          UPDATE public.entity_instances
          SET stockable_relationship_values = jsonb_build_array(jsonb_build_object(
                'fieldId', field_id,
                'items', jsonb_build_array(jsonb_build_object('instanceId', src::bigint, 'quantity', 1,
                                                              'capturedPrice', 0))))
          WHERE id = first_record;
        END IF;
      END IF;
    END IF;
  END IF;

  answer := jsonb_build_object(
    'types', types, 'fields_added', added,
    'workflows_created', created_flows, 'workflows_updated', updated_flows, 'workflows_unchanged', unchanged_flows,
    'sources_created', created_sources, 'sources_existing', existing_sources, 'samples', samples);
  PERFORM private.keep_template_apply(p_workspace_id, p_client_key, answer);
  RETURN answer;
EXCEPTION WHEN OTHERS THEN
  -- Everything above is undone; the message names the piece the server refused.
  IF piece IS NULL OR SQLSTATE IN ('BV001', '42501') THEN
    RAISE;
  END IF;
  RAISE EXCEPTION USING ERRCODE = SQLSTATE,
    MESSAGE = format('O servidor recusou %s: %s', piece, SQLERRM);
END
$$;

REVOKE EXECUTE ON FUNCTION private.template_apply_answer(text, uuid), private.keep_template_apply(text, uuid, jsonb),
  private.workflow_step_keys(jsonb, text), private.workflow_has_loose_mappings(jsonb),
  private.blank_slots(bigint), public.apply_workspace_template(text, uuid, jsonb)
FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.template_apply_answer(text, uuid), private.keep_template_apply(text, uuid, jsonb),
  private.workflow_step_keys(jsonb, text), private.workflow_has_loose_mappings(jsonb),
  private.blank_slots(bigint)
TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.apply_workspace_template(text, uuid, jsonb) TO authenticated, service_role;
