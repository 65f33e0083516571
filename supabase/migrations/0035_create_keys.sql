-- Creates a retry may repeat carry a key of the client's making, one per user action and kept
-- across that action's retries: a second attempt after a lost answer meets the first one's rows
-- (a unique clash the client answers by reading them) instead of adding copies. Keys are unique
-- within a workspace only, so another workspace's key neither clashes nor tells that it exists.

DROP INDEX public.entity_instances_client_key;
CREATE UNIQUE INDEX entity_instances_client_key ON public.entity_instances (workspace_id, client_key);

ALTER TABLE public.financial_transactions ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX financial_transactions_client_key ON public.financial_transactions (workspace_id, client_key);
ALTER TABLE public.financial_accounts ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX financial_accounts_client_key ON public.financial_accounts (workspace_id, client_key);
ALTER TABLE public.financial_categories ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX financial_categories_client_key ON public.financial_categories (workspace_id, client_key);
ALTER TABLE public.financial_subcategories ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX financial_subcategories_client_key ON public.financial_subcategories (workspace_id, client_key);
ALTER TABLE public.calendar_events ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX calendar_events_client_key ON public.calendar_events (workspace_id, client_key);
ALTER TABLE public.calendar_recurrence_rules ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX calendar_recurrence_rules_client_key ON public.calendar_recurrence_rules (workspace_id, client_key);
ALTER TABLE public.calendar_categories ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX calendar_categories_client_key ON public.calendar_categories (workspace_id, client_key);
ALTER TABLE public.workflow_executions ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX workflow_executions_client_key ON public.workflow_executions (workspace_id, client_key);
ALTER TABLE public.stock_entries ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX stock_entries_client_key ON public.stock_entries (workspace_id, client_key);
ALTER TABLE public.workspace_fees ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX workspace_fees_client_key ON public.workspace_fees (workspace_id, client_key);
ALTER TABLE public.entity_notes ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX entity_notes_client_key ON public.entity_notes (workspace_id, client_key);
ALTER TABLE public.message_templates ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX message_templates_client_key ON public.message_templates (workspace_id, client_key);

-- Inserts the columns a JSON object (or the first of an array) names into `tbl`, from the rows
-- given; absent columns take their defaults. Returns the new ids in the order of the rows.
CREATE FUNCTION private.insert_json_rows(tbl regclass, p_rows jsonb) RETURNS bigint[]
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  cols text;
  ids bigint[];
BEGIN
  IF jsonb_typeof(p_rows) IS DISTINCT FROM 'array' OR jsonb_array_length(p_rows) = 0 THEN
    RETURN '{}';
  END IF;
  SELECT string_agg(format('%I', k), ', ') INTO cols
  FROM jsonb_object_keys(p_rows -> 0) AS k WHERE k <> 'id';
  EXECUTE format(
    'WITH made AS (INSERT INTO %s (%s) SELECT %s FROM jsonb_populate_recordset(NULL::%s, $1) '
    'WITH ORDINALITY AS r ORDER BY r.ordinality RETURNING id) SELECT array_agg(id ORDER BY id) FROM made',
    tbl, cols, cols, tbl) INTO ids USING p_rows;
  RETURN coalesce(ids, '{}');
END
$$;

-- A run and the documents of its steps, written together or not at all. With a key already
-- used in the run's workspace, the run that key made is the answer and nothing is written.
-- Runs as the caller: row-level security decides, as for the inserts it replaces.
CREATE FUNCTION public.create_workflow_run(p_run jsonb, p_records jsonb, p_client_key uuid DEFAULT NULL)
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

-- A stock movement with a key: a retry answers what the first attempt did and moves nothing.
DROP FUNCTION public.record_stock_movement(bigint, text, numeric, numeric, text, bigint);
CREATE FUNCTION public.record_stock_movement(p_instance_id bigint, p_kind text, p_quantity numeric,
  p_unit_cost numeric DEFAULT NULL, p_note text DEFAULT NULL, p_expense_account_id bigint DEFAULT NULL,
  p_client_key uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  rec record;
  made record;
  strategy text;
  q0 numeric;
  c0 numeric;
  q1 numeric;
  c1 numeric;
  u numeric := coalesce(p_unit_cost, 0);
  entry_id bigint;
  tx_id bigint;
  today date := (now() AT TIME ZONE 'America/Sao_Paulo')::date;
BEGIN
  PERFORM private.require_uid();
  IF p_kind IS NULL OR p_kind NOT IN ('entrada', 'saida') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Tipo de movimentação inválido.';
  END IF;
  IF p_quantity IS NULL OR p_quantity <= 0 OR u < 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Quantidade ou custo inválido.';
  END IF;
  SELECT i.id, i.workspace_id, i.stock_info, i.field_values INTO rec
  FROM public.entity_instances i WHERE i.id = p_instance_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Registro não encontrado.';
  END IF;
  -- Looked up under the record's lock, so an attempt running alongside has committed or not begun.
  IF p_client_key IS NOT NULL THEN
    SELECT s.id, s.prev_cost, s.new_cost INTO made FROM public.stock_entries s
    WHERE s.workspace_id = rec.workspace_id AND s.client_key = p_client_key;
    IF FOUND THEN
      SELECT t.id INTO tx_id FROM public.financial_transactions t
      WHERE t.workspace_id = rec.workspace_id AND t.client_key = p_client_key;
      RETURN jsonb_build_object('quantityAvailable', private.jsonb_number(rec.stock_info -> 'quantityAvailable'),
                                'acquisitionCost', coalesce(made.new_cost, made.prev_cost),
                                'stockEntryId', made.id, 'transactionId', tx_id);
    END IF;
  END IF;
  SELECT coalesce(w.acquisition_cost_strategy, 'weighted_average') INTO strategy
  FROM public.workspaces w WHERE w.id = rec.workspace_id;
  q0 := private.jsonb_number(rec.stock_info -> 'quantityAvailable');
  c0 := private.jsonb_number(rec.stock_info -> 'acquisitionCost');
  q1 := CASE WHEN p_kind = 'entrada' THEN q0 + p_quantity ELSE q0 - p_quantity END;
  IF q1 < 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Estoque insuficiente.';
  END IF;
  c1 := c0;
  IF p_kind = 'entrada' AND u > 0 THEN
    c1 := CASE strategy
      WHEN 'last_price' THEN u
      WHEN 'manual' THEN c0
      ELSE CASE WHEN q0 + p_quantity > 0 THEN (q0 * c0 + p_quantity * u) / (q0 + p_quantity) ELSE u END
    END;
  END IF;
  UPDATE public.entity_instances
  SET stock_info = coalesce(stock_info, '{}')
    || jsonb_build_object('quantityAvailable', q1, 'acquisitionCost', c1)
  WHERE id = rec.id;
  INSERT INTO public.stock_entries (workspace_id, instance_id, quantity_added, cost_per_unit, prev_cost,
                                    new_cost, strategy_used, note, client_key)
  VALUES (rec.workspace_id, rec.id, CASE WHEN p_kind = 'entrada' THEN p_quantity ELSE -p_quantity END,
          CASE WHEN p_kind = 'entrada' AND u > 0 THEN u END, c0,
          CASE WHEN p_kind = 'entrada' AND u > 0 THEN c1 END, strategy, nullif(btrim(p_note), ''), p_client_key)
  RETURNING id INTO entry_id;
  IF p_kind = 'entrada' AND p_expense_account_id IS NOT NULL AND p_quantity * u > 0 THEN
    INSERT INTO public.financial_transactions (workspace_id, type, amount, description, release_date,
                                               due_date, payment_date, is_paid, from_account_id, client_key)
    VALUES (rec.workspace_id, 'saida', p_quantity * u,
            'Compra de estoque: ' || CASE WHEN jsonb_typeof(rec.field_values) = 'array'
                                               AND jsonb_array_length(rec.field_values) > 0
                                          THEN coalesce(rec.field_values ->> 0, '')
                                          ELSE 'Item #' || rec.id END,
            today, today, today, true, p_expense_account_id, p_client_key)
    RETURNING id INTO tx_id;
  END IF;
  RETURN jsonb_build_object('quantityAvailable', q1, 'acquisitionCost', c1,
                            'stockEntryId', entry_id, 'transactionId', tx_id);
END
$$;

REVOKE EXECUTE ON FUNCTION private.insert_json_rows(regclass, jsonb),
  public.create_workflow_run(jsonb, jsonb, uuid),
  public.record_stock_movement(bigint, text, numeric, numeric, text, bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.insert_json_rows(regclass, jsonb),
  public.create_workflow_run(jsonb, jsonb, uuid),
  public.record_stock_movement(bigint, text, numeric, numeric, text, bigint, uuid) TO authenticated, service_role;
