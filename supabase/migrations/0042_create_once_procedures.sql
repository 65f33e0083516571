-- Creates that write more than one row, made one statement each so that a cut connection leaves
-- all of them or none, and keyed like every other create: called again with a key already used
-- in the workspace, they answer what the first call made and write nothing.

-- Rows that name different columns (a run's records: only documents carry a number) are
-- written with every column any of them names, a row without one taking NULL there; reading
-- the columns off the first row alone dropped the later rows' values.
CREATE OR REPLACE FUNCTION private.insert_json_rows(tbl regclass, p_rows jsonb) RETURNS bigint[]
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  cols text;
  ids bigint[];
BEGIN
  IF jsonb_typeof(p_rows) IS DISTINCT FROM 'array' OR jsonb_array_length(p_rows) = 0 THEN
    RETURN '{}';
  END IF;
  SELECT string_agg(format('%I', k), ', ') INTO cols
  FROM (SELECT DISTINCT jsonb_object_keys(r) AS k FROM jsonb_array_elements(p_rows) AS r) AS named
  WHERE k <> 'id';
  EXECUTE format(
    'WITH made AS (INSERT INTO %s (%s) SELECT %s FROM jsonb_populate_recordset(NULL::%s, $1) '
    'WITH ORDINALITY AS r ORDER BY r.ordinality RETURNING id) SELECT array_agg(id ORDER BY id) FROM made',
    tbl, cols, cols, tbl) INTO ids USING p_rows;
  RETURN coalesce(ids, '{}');
END
$$;

-- An event with the repeat rule it is written with. Answers the event's id.
CREATE FUNCTION public.create_calendar_event(p_event jsonb, p_rule jsonb DEFAULT NULL, p_client_key uuid DEFAULT NULL)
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

-- Records for the steps of a run that have none (steps added to its workflow later), and the
-- run's new record list, together. `p_expected` is the list the caller read: when the run holds
-- another one by now (someone synced first) nothing is written. In `p_list`, -n stands for the
-- n-th of `p_records`. Each record carries its own key; the first record's key is the call's.
-- Answers the run's record list as it stands afterwards.
CREATE FUNCTION public.sync_workflow_run_steps(p_run_id bigint, p_expected bigint[], p_records jsonb,
                                               p_list bigint[], p_client_key uuid DEFAULT NULL)
RETURNS bigint[]
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  run record;
  made bigint[];
  list bigint[];
BEGIN
  PERFORM private.require_uid();
  SELECT x.id, x.workspace_id, x.document_instance_ids INTO run
  FROM public.workflow_executions x WHERE x.id = p_run_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Atendimento não encontrado.';
  END IF;
  -- Looked up under the run's lock, so an attempt running alongside has committed or not begun.
  IF p_client_key IS NOT NULL AND EXISTS (
      SELECT 1 FROM public.entity_instances i WHERE i.workspace_id = run.workspace_id AND i.client_key = p_client_key) THEN
    RETURN run.document_instance_ids;
  END IF;
  IF run.document_instance_ids IS DISTINCT FROM coalesce(p_expected, '{}')
     OR jsonb_typeof(p_records) IS DISTINCT FROM 'array' OR jsonb_array_length(p_records) = 0 THEN
    RETURN run.document_instance_ids;
  END IF;
  made := private.insert_json_rows('public.entity_instances',
    (SELECT jsonb_agg((r - 'workspace_id' - 'workflow_execution_id')
                      || jsonb_build_object('workspace_id', run.workspace_id, 'workflow_execution_id', run.id)
                      ORDER BY o)
     FROM jsonb_array_elements(p_records) WITH ORDINALITY AS t (r, o)));
  SELECT coalesce(array_agg(CASE WHEN e < 0 THEN made[-e] ELSE e END ORDER BY o), '{}') INTO list
  FROM unnest(p_list) WITH ORDINALITY AS u (e, o);
  IF array_position(list, NULL) IS NOT NULL THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Lista de documentos inválida.';
  END IF;
  UPDATE public.workflow_executions SET document_instance_ids = list WHERE id = run.id;
  RETURN list;
END
$$;

-- A support ticket the proxy filed, by the key of the user's action that asked for it.
ALTER TABLE public.support_ticket_refs ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX support_ticket_refs_client_key ON public.support_ticket_refs (user_id, client_key);

REVOKE EXECUTE ON FUNCTION public.create_calendar_event(jsonb, jsonb, uuid),
  public.sync_workflow_run_steps(bigint, bigint[], jsonb, bigint[], uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_calendar_event(jsonb, jsonb, uuid),
  public.sync_workflow_run_steps(bigint, bigint[], jsonb, bigint[], uuid) TO authenticated, service_role;
