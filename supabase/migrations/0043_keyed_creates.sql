-- Every keyed create takes its key before it looks for what an earlier attempt made: two calls
-- with one key, running at once, then meet one after the other, and the second answers what
-- the first made instead of clashing on the unique index half-way through its writes.

-- Held until the caller's transaction ends: the attempt that waited sees the rows the first
-- one committed (each statement of a READ COMMITTED function reads afresh).
CREATE FUNCTION private.take_create_key(scope text, key uuid) RETURNS void
LANGUAGE sql VOLATILE SET search_path = '' AS $$
  SELECT pg_advisory_xact_lock(hashtextextended('create-key:' || coalesce(scope, '') || ':' || key::text, 0))
  WHERE key IS NOT NULL;
$$;

CREATE OR REPLACE FUNCTION public.create_calendar_event(p_event jsonb, p_rule jsonb DEFAULT NULL,
                                                        p_client_key uuid DEFAULT NULL)
RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  ws text := p_event ->> 'workspace_id';
  rule_id bigint;
  event_id bigint;
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(p_event) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Evento inválido.';
  END IF;
  IF p_client_key IS NOT NULL THEN
    PERFORM private.take_create_key(ws, p_client_key);
    SELECT e.id INTO event_id FROM public.calendar_events e
    WHERE e.workspace_id = ws AND e.client_key = p_client_key;
    IF FOUND THEN
      RETURN event_id;
    END IF;
  END IF;
  IF jsonb_typeof(p_rule) = 'object' THEN
    rule_id := (private.insert_json_rows('public.calendar_recurrence_rules',
      jsonb_build_array((p_rule - 'workspace_id' - 'client_key')
                        || jsonb_build_object('workspace_id', ws, 'client_key', p_client_key))))[1];
  END IF;
  -- Without a rule of its own, the event keeps the rule it names (a series it continues).
  event_id := (private.insert_json_rows('public.calendar_events',
    jsonb_build_array((p_event - 'client_key') || jsonb_build_object('client_key', p_client_key)
                      || CASE WHEN rule_id IS NULL THEN '{}'::jsonb
                              ELSE jsonb_build_object('recurrence_rule_id', rule_id) END)))[1];
  RETURN event_id;
END
$$;

CREATE OR REPLACE FUNCTION public.create_workflow_run(p_run jsonb, p_records jsonb, p_client_key uuid DEFAULT NULL)
RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  ws text := p_run ->> 'workspace_id';
  run_id bigint;
  record_ids bigint[];
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(p_run) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Atendimento inválido.';
  END IF;
  IF p_client_key IS NOT NULL THEN
    PERFORM private.take_create_key(ws, p_client_key);
    SELECT e.id INTO run_id FROM public.workflow_executions e
    WHERE e.workspace_id = ws AND e.client_key = p_client_key;
    IF FOUND THEN
      RETURN run_id;
    END IF;
  END IF;
  run_id := (private.insert_json_rows('public.workflow_executions',
    jsonb_build_array((p_run - 'client_key') || jsonb_build_object('client_key', p_client_key))))[1];
  IF jsonb_typeof(p_records) = 'array' AND jsonb_array_length(p_records) > 0 THEN
    record_ids := private.insert_json_rows('public.entity_instances',
      (SELECT jsonb_agg(r || jsonb_build_object('workflow_execution_id', run_id) ORDER BY o)
       FROM jsonb_array_elements(p_records) WITH ORDINALITY AS t (r, o)));
    UPDATE public.workflow_executions SET document_instance_ids = record_ids WHERE id = run_id;
  END IF;
  RETURN run_id;
END
$$;

-- Document numbers taken for a keyed create: the same key asks again (a retry, a second press)
-- and gets the number it was given, so a create that is sent twice takes one number. A create
-- that takes several numbers (a run's documents) asks with one key derived per number.
CREATE TABLE private.keyed_document_numbers (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  client_key uuid NOT NULL,
  number integer NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (workspace_id, client_key)
);
-- Read and written only by the definer functions below.
ALTER TABLE private.keyed_document_numbers ENABLE ROW LEVEL SECURITY;

CREATE FUNCTION private.keyed_number_taken(ws text, key uuid) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT k.number FROM private.keyed_document_numbers k WHERE k.workspace_id = ws AND k.client_key = key
$$;

CREATE FUNCTION private.keep_keyed_number(ws text, key uuid, n integer) RETURNS void
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
  INSERT INTO private.keyed_document_numbers (workspace_id, client_key, number) VALUES (ws, key, n)
$$;

-- The number of one document type (one id) or shared by several (more), taken once per key.
-- Runs as the caller: the allocation's row-level security decides, as without a key.
CREATE FUNCTION public.allocate_keyed_document_number(p_template_ids bigint[], p_client_key uuid) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  ws text;
  n integer;
BEGIN
  PERFORM private.require_uid();
  IF p_client_key IS NULL OR cardinality(p_template_ids) IS NULL OR cardinality(p_template_ids) = 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Número de documento sem chave ou sem tipo.';
  END IF;
  -- Only a type the caller may read names the workspace whose keys are looked in.
  SELECT min(c.workspace_id) INTO ws FROM public.custom_entities c WHERE c.id = ANY (p_template_ids);
  IF ws IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  PERFORM private.take_create_key(ws, p_client_key);
  n := private.keyed_number_taken(ws, p_client_key);
  IF n IS NOT NULL THEN
    RETURN n;
  END IF;
  IF cardinality(p_template_ids) = 1 THEN
    n := public.allocate_document_number(p_template_ids[1]);
  ELSE
    n := public.allocate_shared_document_number(p_template_ids);
  END IF;
  PERFORM private.keep_keyed_number(ws, p_client_key, n);
  RETURN n;
END
$$;

-- Record types, their fields and tags, invites, workflow templates, company headers and calendar
-- sources are created keyed like every other row.
ALTER TABLE public.custom_entities ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX custom_entities_client_key ON public.custom_entities (workspace_id, client_key);
ALTER TABLE public.custom_fields ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX custom_fields_client_key ON public.custom_fields (workspace_id, client_key);
ALTER TABLE public.workspace_invites ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX workspace_invites_client_key ON public.workspace_invites (workspace_id, client_key);
GRANT INSERT (client_key) ON public.workspace_invites TO authenticated;
-- A workspace has no workspace to be keyed within: its owner's keys are its scope.
ALTER TABLE public.workspaces ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX workspaces_client_key ON public.workspaces (owner_id, client_key);
ALTER TABLE public.tags ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX tags_client_key ON public.tags (workspace_id, client_key);
ALTER TABLE public.workflows ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX workflows_client_key ON public.workflows (workspace_id, client_key);
ALTER TABLE public.company_profiles ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX company_profiles_client_key ON public.company_profiles (workspace_id, client_key);
ALTER TABLE public.calendar_entity_sources ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX calendar_entity_sources_client_key ON public.calendar_entity_sources (workspace_id, client_key);

REVOKE EXECUTE ON FUNCTION private.take_create_key(text, uuid), private.keyed_number_taken(text, uuid),
  private.keep_keyed_number(text, uuid, integer), public.allocate_keyed_document_number(bigint[], uuid)
  FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.take_create_key(text, uuid), private.keyed_number_taken(text, uuid),
  private.keep_keyed_number(text, uuid, integer), public.allocate_keyed_document_number(bigint[], uuid)
  TO authenticated, service_role;
