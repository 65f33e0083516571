-- Money bounded at the cent, stock figures that cannot block their item, the ids a run's record
-- list names checked, and the groups the local server shares its connections by.
--
-- The bound is taken on the value as it reads in cents: 999999999999.995 is R$ 1 trillion once
-- rounded, so it is refused like 1000000000000. Amounts the app types carry whole cents; one
-- with a fraction of a cent is refused rather than stored as a figure no screen shows. Stock
-- costs are averages and keep their decimals, within the same bound.
CREATE OR REPLACE FUNCTION private.money_within_bounds(v numeric) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  -- NaN and the infinities compare above any bound.
  IF v IS NOT NULL AND abs(round(v, 2)) >= 1000000000000 THEN
    RAISE EXCEPTION USING ERRCODE = '22003',
      MESSAGE = 'Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99.',
      HINT = 'Confira o valor digitado.';
  END IF;
  RETURN true;
END
$$;

CREATE FUNCTION private.money_in_cents(v numeric) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  PERFORM private.money_within_bounds(v);
  IF v IS NOT NULL AND v <> round(v, 2) THEN
    RAISE EXCEPTION USING ERRCODE = '22023',
      MESSAGE = 'Valor inválido: use no máximo duas casas decimais (centavos).',
      HINT = 'Confira o valor digitado.';
  END IF;
  RETURN true;
END
$$;
REVOKE EXECUTE ON FUNCTION private.money_in_cents(numeric) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.money_in_cents(numeric) TO authenticated, service_role;

-- Checked where a value is written or changed, not as a table check: a row stored before the
-- rule (an amount below the cent) can still be marked paid, moved or renamed; only a new value
-- must be in cents.
CREATE FUNCTION private.money_columns_in_cents() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  col text;
  v numeric;
  old_v numeric;
BEGIN
  FOREACH col IN ARRAY TG_ARGV LOOP
    v := (to_jsonb(NEW) ->> col)::numeric;
    IF TG_OP = 'UPDATE' THEN
      old_v := (to_jsonb(OLD) ->> col)::numeric;
      CONTINUE WHEN v IS NOT DISTINCT FROM old_v;
    END IF;
    -- A percentage may take finer steps; a fixed fee is money.
    CONTINUE WHEN TG_TABLE_NAME = 'workspace_fees' AND (to_jsonb(NEW) ->> 'fee_type') IS DISTINCT FROM 'fixo';
    PERFORM private.money_in_cents(v);
  END LOOP;
  RETURN NEW;
END
$$;

CREATE TRIGGER financial_transactions_amount_in_cents BEFORE INSERT OR UPDATE ON public.financial_transactions
  FOR EACH ROW EXECUTE FUNCTION private.money_columns_in_cents('amount');
CREATE TRIGGER financial_accounts_initial_balance_in_cents BEFORE INSERT OR UPDATE ON public.financial_accounts
  FOR EACH ROW EXECUTE FUNCTION private.money_columns_in_cents('initial_balance');
CREATE TRIGGER financial_settings_annual_revenue_goal_in_cents BEFORE INSERT OR UPDATE ON public.financial_settings
  FOR EACH ROW EXECUTE FUNCTION private.money_columns_in_cents('annual_revenue_goal');
CREATE TRIGGER workspace_fees_fixed_value_in_cents BEFORE INSERT OR UPDATE ON public.workspace_fees
  FOR EACH ROW EXECUTE FUNCTION private.money_columns_in_cents('value');

-- A record's stock: a quantity and a cost within what a later movement can still compute with.
-- Refused where it is saved, with the words a movement past the bound gets.
CREATE FUNCTION private.stock_info_within_bounds(info jsonb) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  IF info IS NULL OR jsonb_typeof(info) <> 'object' THEN
    RETURN true;
  END IF;
  IF abs(private.jsonb_number(info -> 'quantityAvailable')) >= 1000000000000 THEN
    RAISE EXCEPTION USING ERRCODE = '22003',
      MESSAGE = 'Quantidade acima do limite: o máximo aceito é 999.999.999.999.',
      HINT = 'Confira a quantidade digitada.';
  END IF;
  RETURN private.money_within_bounds(private.jsonb_number(info -> 'acquisitionCost'));
END
$$;
REVOKE EXECUTE ON FUNCTION private.stock_info_within_bounds(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.stock_info_within_bounds(jsonb) TO authenticated, service_role;

-- Checked when the stock is written or changed, as money is above: a record holding a figure
-- stored before the bound can still be renamed or finalised.
CREATE FUNCTION private.stock_info_checked() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF TG_OP = 'INSERT' OR NEW.stock_info IS DISTINCT FROM OLD.stock_info THEN
    PERFORM private.stock_info_within_bounds(NEW.stock_info);
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER entity_instances_stock_info_bounded BEFORE INSERT OR UPDATE ON public.entity_instances
  FOR EACH ROW EXECUTE FUNCTION private.stock_info_checked();

-- As before, except: a cost stored before the bound counts as unknown (0), so the item moves
-- again; the purchase's amount is rounded to the cent.
CREATE OR REPLACE FUNCTION public.record_stock_movement(p_instance_id bigint, p_kind text, p_quantity numeric,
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
  PERFORM private.money_within_bounds(u);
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
  IF c0 < 0 OR abs(round(c0, 2)) >= 1000000000000 THEN
    c0 := 0;
  END IF;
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
  IF p_kind = 'entrada' AND p_expense_account_id IS NOT NULL AND round(p_quantity * u, 2) > 0 THEN
    INSERT INTO public.financial_transactions (workspace_id, type, amount, description, release_date,
                                               due_date, payment_date, is_paid, from_account_id, client_key)
    VALUES (rec.workspace_id, 'saida', round(p_quantity * u, 2),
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

-- As before, except that every id of `p_list` (not a new record's place) must be a record of
-- the run's workspace the caller sees: a run's list never names a record of elsewhere.
CREATE OR REPLACE FUNCTION public.sync_workflow_run_steps(p_run_id bigint, p_expected bigint[], p_records jsonb,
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
  IF EXISTS (SELECT 1 FROM unnest(p_list) AS u (e)
             WHERE e IS NULL OR e = 0 OR (e < 0 AND -e > jsonb_array_length(p_records))
                OR (e > 0 AND NOT EXISTS (SELECT 1 FROM public.entity_instances i
                                          WHERE i.id = e AND i.workspace_id = run.workspace_id))) THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Lista de documentos inválida.';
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

-- The groups whose members share the local server's connections (LOCALBASE_POOL_GROUPS): a
-- user's workspaces. Read by the server's own login only.
CREATE FUNCTION private.pool_groups(p_user uuid) RETURNS SETOF text
LANGUAGE sql STABLE SET search_path = '' AS $$
  SELECT m.workspace_id FROM public.workspace_members m WHERE m.profile_id = p_user
$$;
REVOKE EXECUTE ON FUNCTION private.pool_groups(uuid) FROM PUBLIC, anon, authenticated;

-- A money field's value as the app reads typed text: "R$" and blanks dropped; with a comma,
-- dots group thousands and the comma is the decimal point, else a point is. Null when it does
-- not read as a number (the app counts it as 0).
CREATE FUNCTION private.money_text(v text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
DECLARE
  t text := regexp_replace(coalesce(v, ''), '(R\$|\s)', '', 'g');
BEGIN
  IF t = '' THEN
    RETURN NULL;
  END IF;
  IF position(',' IN t) > 0 THEN
    t := replace(replace(t, '.', ''), ',', '.');
  END IF;
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$' THEN
    RETURN NULL;
  END IF;
  RETURN t::numeric;
END
$$;
REVOKE EXECUTE ON FUNCTION private.money_text(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.money_text(text) TO authenticated, service_role;

-- The values of a record's money fields (valor, taxa, desconto) within the bound, refused
-- with the bound's words: a slot holding 1e18 would break every total it enters. Only values
-- written now are checked: one stored before never blocks a save of the others.
CREATE FUNCTION private.money_slots_within_bounds() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  f record;
  before jsonb := CASE WHEN TG_OP = 'UPDATE' THEN OLD.field_values END;
BEGIN
  IF jsonb_typeof(NEW.field_values) IS DISTINCT FROM 'array' OR NEW.field_values IS NOT DISTINCT FROM before THEN
    RETURN NEW;
  END IF;
  FOR f IN SELECT s.slot FROM (SELECT (row_number() OVER (ORDER BY c.id) - 1)::integer AS slot, c.type
                               FROM public.custom_fields c WHERE c.entity_id = NEW.template_id) s
           WHERE s.type IN ('valor', 'taxa', 'desconto') AND s.slot < jsonb_array_length(NEW.field_values)
             AND (NEW.field_values ->> s.slot) IS DISTINCT FROM (before ->> s.slot) LOOP
    PERFORM private.money_within_bounds(private.money_text(NEW.field_values ->> f.slot));
  END LOOP;
  RETURN NEW;
END
$$;
CREATE TRIGGER entity_instances_money_slots_bounded BEFORE INSERT OR UPDATE OF field_values
  ON public.entity_instances FOR EACH ROW EXECUTE FUNCTION private.money_slots_within_bounds();
