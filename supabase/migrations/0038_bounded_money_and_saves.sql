-- Money bounded where it enters, and the ledger's figures added up in numeric.
--
-- Every money column the application writes holds less than R$ 1 trillion in absolute value:
-- beyond that no business of this kind has a figure, and unbounded amounts let one member's
-- rows break every other member's totals. The check raises its own error so the person sees
-- a sentence instead of a bare "bigint out of range". Rows stored before the bound are left
-- as they are (NOT VALID): the figures below read them in numeric, so none can break a read.
CREATE FUNCTION private.money_within_bounds(v numeric) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  -- NaN and the infinities compare above any bound.
  IF v IS NOT NULL AND abs(v) >= 1000000000000 THEN
    RAISE EXCEPTION USING ERRCODE = '22003',
      MESSAGE = 'Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99.',
      HINT = 'Confira o valor digitado.';
  END IF;
  RETURN true;
END
$$;
REVOKE EXECUTE ON FUNCTION private.money_within_bounds(numeric) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.money_within_bounds(numeric) TO authenticated, service_role;

ALTER TABLE public.financial_transactions
  ADD CONSTRAINT financial_transactions_amount_bounded CHECK (private.money_within_bounds(amount)) NOT VALID;
ALTER TABLE public.financial_accounts
  ADD CONSTRAINT financial_accounts_initial_balance_bounded
  CHECK (private.money_within_bounds(initial_balance)) NOT VALID;
ALTER TABLE public.financial_settings
  ADD CONSTRAINT financial_settings_annual_revenue_goal_bounded
  CHECK (private.money_within_bounds(annual_revenue_goal)) NOT VALID;
ALTER TABLE public.workspace_fees
  ADD CONSTRAINT workspace_fees_value_bounded CHECK (private.money_within_bounds(value)) NOT VALID;
ALTER TABLE public.stock_entries
  ADD CONSTRAINT stock_entries_costs_bounded
  CHECK (private.money_within_bounds(cost_per_unit) AND private.money_within_bounds(prev_cost)
         AND private.money_within_bounds(new_cost)) NOT VALID;

-- The running totals in numeric: a month of bounded rows can still add up past bigint.
ALTER TABLE private.ledger_month_totals
  ALTER COLUMN settled_income TYPE numeric, ALTER COLUMN settled_expense TYPE numeric,
  ALTER COLUMN settled_transfers TYPE numeric, ALTER COLUMN open_income TYPE numeric,
  ALTER COLUMN open_expense TYPE numeric, ALTER COLUMN open_transfers TYPE numeric;
ALTER TABLE private.ledger_account_month_totals
  ALTER COLUMN balance TYPE numeric, ALTER COLUMN statement_expected TYPE numeric,
  ALTER COLUMN statement_realised TYPE numeric;
ALTER TABLE private.ledger_method_month_totals ALTER COLUMN cents TYPE numeric;

CREATE OR REPLACE FUNCTION private.ledger_totals_fold_sql() RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = '' AS $fold$
  SELECT $sql$
WITH c AS MATERIALIZED (
  SELECT ch.sign, ch.workspace_id, ch.type, ch.is_paid, ch.payment_method, ch.from_account_id, ch.to_account_id,
         ch.sign * round(ch.amount * 100) AS cents,
         (ch.is_paid AND ch.payment_date IS NOT NULL) AS settled,
         date_trunc('month', CASE WHEN ch.is_paid AND ch.payment_date IS NOT NULL THEN ch.payment_date
                                  ELSE ch.due_date END)::date AS month_start
  FROM (%s) ch
),
months AS (
  INSERT INTO private.ledger_month_totals AS t (workspace_id, month_start, settled_income, settled_expense,
    settled_transfers, open_income, open_expense, open_transfers)
  SELECT g.* FROM (
    SELECT c.workspace_id, c.month_start,
      coalesce(sum(c.cents) FILTER (WHERE c.settled AND c.type = 'entrada'), 0) AS si,
      coalesce(sum(c.cents) FILTER (WHERE c.settled AND c.type = 'saida'), 0) AS se,
      coalesce(sum(c.cents) FILTER (WHERE c.settled AND c.type = 'transferencia'), 0) AS st,
      coalesce(sum(c.cents) FILTER (WHERE NOT c.settled AND c.type = 'entrada'), 0) AS oi,
      coalesce(sum(c.cents) FILTER (WHERE NOT c.settled AND c.type = 'saida'), 0) AS oe,
      coalesce(sum(c.cents) FILTER (WHERE NOT c.settled AND c.type = 'transferencia'), 0) AS ot
    FROM c GROUP BY c.workspace_id, c.month_start
  ) g
  WHERE (g.si, g.se, g.st, g.oi, g.oe, g.ot) <> (0, 0, 0, 0, 0, 0)
    AND EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = g.workspace_id)
  ORDER BY g.workspace_id, g.month_start
  ON CONFLICT (workspace_id, month_start) DO UPDATE SET
    settled_income = t.settled_income + EXCLUDED.settled_income,
    settled_expense = t.settled_expense + EXCLUDED.settled_expense,
    settled_transfers = t.settled_transfers + EXCLUDED.settled_transfers,
    open_income = t.open_income + EXCLUDED.open_income,
    open_expense = t.open_expense + EXCLUDED.open_expense,
    open_transfers = t.open_transfers + EXCLUDED.open_transfers
  RETURNING 1
),
accounts AS (
  INSERT INTO private.ledger_account_month_totals AS t (workspace_id, account_id, month_start, balance,
    statement_expected, statement_realised)
  SELECT g.* FROM (
    SELECT c.workspace_id, a.id AS account_id, c.month_start,
      coalesce(sum(CASE WHEN a.id = c.from_account_id THEN CASE WHEN c.type = 'entrada' THEN c.cents ELSE -c.cents END
                        ELSE 0 END
                   + CASE WHEN a.id = c.to_account_id AND c.type = 'transferencia' THEN c.cents ELSE 0 END)
               FILTER (WHERE c.settled), 0) AS balance,
      sum(s.signed) AS expected,
      coalesce(sum(s.signed) FILTER (WHERE c.is_paid), 0) AS realised
    FROM c
    CROSS JOIN LATERAL (SELECT DISTINCT x.id FROM (VALUES (c.from_account_id), (c.to_account_id)) x (id)
                        WHERE x.id IS NOT NULL) a
    CROSS JOIN LATERAL (SELECT CASE WHEN CASE WHEN c.type = 'transferencia' THEN a.id = c.to_account_id
                                              ELSE c.type = 'entrada' END
                                    THEN c.cents ELSE -c.cents END AS signed) s
    GROUP BY c.workspace_id, a.id, c.month_start
  ) g
  WHERE (g.balance, g.expected, g.realised) <> (0, 0, 0)
    AND EXISTS (SELECT 1 FROM public.financial_accounts fa WHERE fa.id = g.account_id)
  ORDER BY g.workspace_id, g.account_id, g.month_start
  ON CONFLICT (workspace_id, account_id, month_start) DO UPDATE SET
    balance = t.balance + EXCLUDED.balance,
    statement_expected = t.statement_expected + EXCLUDED.statement_expected,
    statement_realised = t.statement_realised + EXCLUDED.statement_realised
  RETURNING 1
),
methods AS (
  INSERT INTO private.ledger_method_month_totals AS t (workspace_id, month_start, type, method, cents, row_count)
  SELECT g.* FROM (
    SELECT c.workspace_id, c.month_start, c.type, coalesce(c.payment_method, 'Outros') AS method,
           sum(c.cents) AS cents, sum(c.sign) AS row_count
    FROM c WHERE c.settled AND c.type IN ('entrada', 'saida')
    GROUP BY 1, 2, 3, 4
  ) g
  WHERE (g.cents, g.row_count) <> (0, 0)
    AND EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = g.workspace_id)
  ORDER BY 1, 2, 3, 4
  ON CONFLICT (workspace_id, month_start, type, method) DO UPDATE SET
    cents = t.cents + EXCLUDED.cents,
    row_count = t.row_count + EXCLUDED.row_count
  RETURNING 1
)
SELECT (SELECT count(*) FROM months) + (SELECT count(*) FROM accounts) + (SELECT count(*) FROM methods)
$sql$
$fold$;

-- The figures answer whole cents as numeric (a JSON number all the same): a total past bigint
-- is still read.
DROP FUNCTION private.ledger_base_cents(text);
CREATE FUNCTION private.ledger_base_cents(p_workspace_id text) RETURNS numeric
LANGUAGE sql STABLE SECURITY INVOKER SET search_path = '' AS $$
  SELECT coalesce(sum(round(a.initial_balance * 100)), 0)
  FROM public.financial_accounts a
  WHERE a.workspace_id = p_workspace_id AND a.is_active
$$;
REVOKE EXECUTE ON FUNCTION private.ledger_base_cents(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.ledger_base_cents(text) TO authenticated;

CREATE OR REPLACE FUNCTION public.ledger_month_figures(p_workspace_id text, p_year integer, p_month integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_base numeric;
  f record;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  IF p_month NOT BETWEEN 1 AND 12 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Mês inválido.';
  END IF;
  v_start := make_date(p_year, p_month, 1);
  v_base := private.ledger_base_cents(p_workspace_id);
  SELECT
    coalesce(sum(m.settled_income - m.settled_expense) FILTER (WHERE m.month_start < v_start), 0) AS realized_before,
    coalesce(sum(m.settled_income + m.open_income - m.settled_expense - m.open_expense)
             FILTER (WHERE m.month_start < v_start), 0) AS expected_before,
    coalesce(sum(m.settled_income) FILTER (WHERE m.month_start = v_start), 0) AS paid_income,
    coalesce(sum(m.settled_expense) FILTER (WHERE m.month_start = v_start), 0) AS paid_expense,
    coalesce(sum(m.settled_transfers) FILTER (WHERE m.month_start = v_start), 0) AS paid_transfers,
    coalesce(sum(m.settled_income + m.open_income) FILTER (WHERE m.month_start = v_start), 0) AS expected_income,
    coalesce(sum(m.settled_expense + m.open_expense) FILTER (WHERE m.month_start = v_start), 0) AS expected_expense,
    coalesce(sum(m.settled_transfers + m.open_transfers) FILTER (WHERE m.month_start = v_start), 0)
      AS expected_transfers
  INTO f
  FROM private.ledger_month_totals m
  WHERE m.workspace_id = p_workspace_id AND m.month_start <= v_start;
  RETURN jsonb_build_object(
    'realized_opening_balance', v_base + f.realized_before,
    'realized_closing_balance', v_base + f.realized_before + f.paid_income - f.paid_expense,
    'expected_closing_balance', v_base + f.expected_before + f.expected_income - f.expected_expense,
    'paid_income', f.paid_income,
    'expected_income', f.expected_income,
    'paid_expense', f.paid_expense,
    'expected_expense', f.expected_expense,
    'paid_transfers', f.paid_transfers,
    'expected_transfers', f.expected_transfers);
END
$$;

DROP FUNCTION public.ledger_account_balances(text, date);
CREATE FUNCTION public.ledger_account_balances(p_workspace_id text, p_through date DEFAULT NULL)
RETURNS TABLE (account_id bigint, balance numeric)
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_cut date;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  v_cut := date_trunc('month', p_through + 1)::date;
  RETURN QUERY
  WITH settled AS (
    SELECT x.type, x.from_account_id, x.to_account_id, round(x.amount * 100) AS cents
    FROM public.financial_transactions x
    WHERE p_through IS NOT NULL AND x.workspace_id = p_workspace_id AND x.is_paid
      AND x.payment_date >= v_cut AND x.payment_date <= p_through
  ),
  moves AS (
    SELECT t.account_id, sum(t.balance) AS cents
    FROM private.ledger_account_month_totals t
    WHERE t.workspace_id = p_workspace_id AND (p_through IS NULL OR t.month_start < v_cut)
    GROUP BY t.account_id
    UNION ALL
    SELECT s.from_account_id, sum(CASE WHEN s.type = 'entrada' THEN s.cents ELSE -s.cents END)
    FROM settled s WHERE s.from_account_id IS NOT NULL GROUP BY s.from_account_id
    UNION ALL
    SELECT s.to_account_id, sum(s.cents)
    FROM settled s WHERE s.type = 'transferencia' AND s.to_account_id IS NOT NULL GROUP BY s.to_account_id
  )
  SELECT a.id, round(a.initial_balance * 100)
                + coalesce((SELECT sum(m.cents) FROM moves m WHERE m.account_id = a.id), 0)
  FROM public.financial_accounts a
  WHERE a.workspace_id = p_workspace_id AND a.is_active
  ORDER BY a.id;
END
$$;

REVOKE EXECUTE ON FUNCTION public.ledger_account_balances(text, date) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.ledger_account_balances(text, date) TO authenticated;

CREATE OR REPLACE FUNCTION public.ledger_year_figures(p_workspace_id text, p_year integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_end date;
  v_base numeric;
  v_figures jsonb;
  v_accounts jsonb;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  v_start := make_date(p_year, 1, 1);
  v_end := make_date(p_year + 1, 1, 1);
  v_base := private.ledger_base_cents(p_workspace_id);

  WITH m AS MATERIALIZED (
    SELECT * FROM private.ledger_month_totals t
    WHERE t.workspace_id = p_workspace_id AND t.month_start < v_end
  ),
  totals AS (
    SELECT
      coalesce(sum(m.settled_income - m.settled_expense) FILTER (WHERE m.month_start < v_start), 0) AS realized_before,
      coalesce(sum(m.settled_income + m.open_income - m.settled_expense - m.open_expense)
               FILTER (WHERE m.month_start < v_start), 0) AS forecast_before,
      coalesce(sum(m.settled_income) FILTER (WHERE m.month_start >= v_start), 0) AS realized_income,
      coalesce(sum(m.settled_expense) FILTER (WHERE m.month_start >= v_start), 0) AS realized_expense,
      coalesce(sum(m.settled_income + m.open_income) FILTER (WHERE m.month_start >= v_start), 0) AS forecast_income,
      coalesce(sum(m.settled_expense + m.open_expense) FILTER (WHERE m.month_start >= v_start), 0) AS forecast_expense
    FROM m
  ),
  months AS (
    SELECT jsonb_agg(coalesce(p.settled_income, 0) ORDER BY n.n) AS income,
           jsonb_agg(coalesce(p.settled_expense, 0) ORDER BY n.n) AS expense
    FROM generate_series(1, 12) AS n(n)
    LEFT JOIN m p ON p.month_start = make_date(p_year, n.n, 1)
  ),
  grouped AS (
    SELECT t.type, t.method, sum(t.cents) AS cents
    FROM private.ledger_method_month_totals t
    WHERE t.workspace_id = p_workspace_id AND t.month_start >= v_start AND t.month_start < v_end
    GROUP BY t.type, t.method
    HAVING sum(t.row_count) > 0
  ),
  ranked AS (
    SELECT g.type, g.method, g.cents, tie.latest, tie.first_id
    FROM (SELECT g.*, count(*) OVER (PARTITION BY g.type, g.cents) > 1 AS tied FROM grouped g) g
    LEFT JOIN LATERAL (
      SELECT max(x.due_date) AS latest, min(x.id) AS first_id
      FROM public.financial_transactions x
      WHERE g.tied AND x.workspace_id = p_workspace_id AND x.is_paid
        AND x.payment_date >= v_start AND x.payment_date < v_end
        AND x.type = g.type AND coalesce(x.payment_method, 'Outros') = g.method
    ) tie ON true
  ),
  methods AS (
    SELECT
      coalesce(jsonb_agg(jsonb_build_array(r.method, r.cents) ORDER BY r.cents DESC, r.latest DESC, r.first_id)
               FILTER (WHERE r.type = 'entrada'), '[]'::jsonb) AS income,
      coalesce(jsonb_agg(jsonb_build_array(r.method, r.cents) ORDER BY r.cents DESC, r.latest DESC, r.first_id)
               FILTER (WHERE r.type = 'saida'), '[]'::jsonb) AS expense
    FROM ranked r
  )
  SELECT jsonb_build_object(
    'realized_opening_balance', v_base + totals.realized_before,
    'realized_income', totals.realized_income,
    'realized_expense', totals.realized_expense,
    'realized_closing_balance', v_base + totals.realized_before + totals.realized_income - totals.realized_expense,
    'forecast_opening_balance', v_base + totals.forecast_before,
    'forecast_income', totals.forecast_income,
    'forecast_expense', totals.forecast_expense,
    'forecast_closing_balance', v_base + totals.forecast_before + totals.forecast_income - totals.forecast_expense,
    'monthly_income', months.income,
    'monthly_expense', months.expense,
    'income_by_payment_method', methods.income,
    'expense_by_payment_method', methods.expense)
  INTO v_figures
  FROM totals, months, methods;

  SELECT coalesce(jsonb_agg(jsonb_build_array(b.account_id, b.balance) ORDER BY b.account_id), '[]'::jsonb)
  INTO v_accounts
  FROM public.ledger_account_balances(p_workspace_id, v_end - 1) b;

  RETURN v_figures || jsonb_build_object('account_balances', v_accounts);
END
$$;

DROP FUNCTION public.report_balance_before(text, date);
CREATE FUNCTION public.report_balance_before(p_workspace_id text, p_before date)
RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_cut date;
  v_months numeric;
  v_days numeric;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  IF p_before IS NULL THEN
    RETURN 0;
  END IF;
  v_cut := date_trunc('month', p_before)::date;
  SELECT coalesce(sum(m.settled_income + m.open_income - m.settled_expense - m.open_expense), 0)
  INTO v_months
  FROM private.ledger_month_totals m
  WHERE m.workspace_id = p_workspace_id AND m.month_start < v_cut;
  SELECT coalesce(sum(CASE d.type WHEN 'entrada' THEN d.cents WHEN 'saida' THEN -d.cents ELSE 0 END), 0)
  INTO v_days
  FROM (
    SELECT x.type, round(x.amount * 100) AS cents
    FROM public.financial_transactions x
    WHERE x.workspace_id = p_workspace_id AND x.is_paid AND x.payment_date >= v_cut AND x.payment_date < p_before
    UNION ALL
    SELECT x.type, round(x.amount * 100)
    FROM public.financial_transactions x
    WHERE x.workspace_id = p_workspace_id AND x.due_date >= v_cut AND x.due_date < p_before
      AND NOT (x.is_paid AND x.payment_date IS NOT NULL)
  ) d;
  RETURN v_months + v_days;
END
$$;

REVOKE EXECUTE ON FUNCTION public.report_balance_before(text, date) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.report_balance_before(text, date) TO authenticated;

-- A form's merged save costs what it writes: the slots are checked once against the record
-- type's fields (a slot past them names no field), and the new values array is built in one
-- pass instead of growing one element at a time.
CREATE OR REPLACE FUNCTION public.save_record_changes(p_id bigint, p_seen timestamptz, p_slots jsonb, p_columns jsonb)
RETURNS jsonb
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  cur public.entity_instances;
  vals jsonb;
  conflicts jsonb;
  slots jsonb := coalesce(p_slots, '{}'::jsonb);
  cols jsonb := coalesce(p_columns, '{}'::jsonb);
  top integer;
  slot_limit integer;
  written timestamptz;
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(slots) <> 'object' OR jsonb_typeof(cols) <> 'object' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Campo inválido no salvamento.';
  END IF;
  -- Slot keys in their plain decimal form only, so two keys never name one slot.
  IF EXISTS (SELECT 1 FROM jsonb_object_keys(slots) k WHERE k !~ '^(0|[1-9][0-9]{0,3})$') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Campo inválido no salvamento.';
  END IF;
  SELECT * INTO cur FROM public.entity_instances WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('status', 'missing');
  END IF;
  vals := CASE WHEN jsonb_typeof(cur.field_values) = 'array' THEN cur.field_values ELSE '[]'::jsonb END;
  -- A record may hold values past its type's fields (a field removed elsewhere): those slots
  -- stay writable, none beyond.
  SELECT greatest(count(*)::integer, jsonb_array_length(vals)) INTO slot_limit
  FROM public.custom_fields f WHERE f.entity_id = cur.template_id;
  SELECT max(k::integer) INTO top FROM jsonb_object_keys(slots) k;
  IF top >= slot_limit THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Campo inválido no salvamento.',
      DETAIL = format('O registro tem %s campos.', slot_limit);
  END IF;

  SELECT coalesce(jsonb_agg(jsonb_build_object('slot', s.i, 'theirs', s.stored) ORDER BY s.i), '[]'::jsonb)
  INTO conflicts
  FROM (SELECT e.key::integer AS i, coalesce(vals ->> e.key::integer, '') AS stored, e.value AS change
        FROM jsonb_each(slots) e) s
  WHERE cur.updated_at IS DISTINCT FROM p_seen
    AND s.stored <> coalesce(s.change ->> 'base', '')
    AND s.stored <> coalesce(s.change ->> 'value', '');
  IF jsonb_array_length(conflicts) > 0 THEN
    RETURN jsonb_build_object('status', 'conflict', 'conflicts', conflicts, 'updated_at', cur.updated_at);
  END IF;

  IF top IS NOT NULL THEN
    SELECT jsonb_agg(CASE WHEN s.change IS NOT NULL THEN to_jsonb(coalesce(s.change ->> 'value', ''))
                          ELSE coalesce(vals -> g.i, '""'::jsonb) END ORDER BY g.i)
    INTO vals
    FROM generate_series(0, greatest(jsonb_array_length(vals), top + 1) - 1) AS g (i)
    LEFT JOIN (SELECT e.key::integer AS i, e.value AS change FROM jsonb_each(slots) e) s ON s.i = g.i;
  END IF;

  UPDATE public.entity_instances SET
    field_values = vals,
    tag_id = CASE WHEN cols ? 'tag_id' THEN (cols ->> 'tag_id')::bigint ELSE tag_id END,
    stockable_relationship_values = CASE WHEN cols ? 'stockable_relationship_values'
      THEN coalesce(nullif(cols -> 'stockable_relationship_values', 'null'::jsonb), '[]'::jsonb)
      ELSE stockable_relationship_values END,
    stock_info = CASE WHEN cols ? 'stock_info' THEN nullif(cols -> 'stock_info', 'null'::jsonb) ELSE stock_info END,
    field_fee_selections = CASE WHEN cols ? 'field_fee_selections'
      THEN coalesce(nullif(cols -> 'field_fee_selections', 'null'::jsonb), '{}'::jsonb)
      ELSE field_fee_selections END,
    client_instance_id = CASE WHEN cols ? 'client_instance_id'
      THEN (cols ->> 'client_instance_id')::bigint ELSE client_instance_id END,
    document_number = CASE WHEN cols ? 'document_number'
      THEN (cols ->> 'document_number')::integer ELSE document_number END
  WHERE id = p_id
  RETURNING updated_at INTO written;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('status', 'missing');
  END IF;
  RETURN jsonb_build_object('status', 'saved', 'updated_at', written);
END
$$;
