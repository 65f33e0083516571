-- The money screens' figures kept as running totals per workspace and month, so that reading
-- them costs the same at a thousand transactions as at a hundred thousand. Statement triggers
-- on the ledger fold each change (insert, update, delete, including those made by foreign-key
-- cascades) into the totals; the figure functions add up months instead of rows. The totals
-- live in the private schema, readable by members under row-level security; only the
-- triggers write them. Every amount is rounded to cents row by row, half away from zero, as
-- the application reads it. A row is settled when paid with a payment date; it then falls in
-- its payment month, otherwise in its due month ("effective" month).

-- Per effective month: settled rows by payment month, the others by due month, by type.
CREATE TABLE private.ledger_month_totals (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  month_start date NOT NULL,
  settled_income bigint NOT NULL DEFAULT 0,
  settled_expense bigint NOT NULL DEFAULT 0,
  settled_transfers bigint NOT NULL DEFAULT 0,
  open_income bigint NOT NULL DEFAULT 0,
  open_expense bigint NOT NULL DEFAULT 0,
  open_transfers bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (workspace_id, month_start)
);

-- Per account and effective month: the balance moves of settled rows (income adds to its
-- account, an expense or a transfer takes from it, a transfer adds to its destination), and
-- the statement's signed amounts of every row and of the paid ones (a row moves the account
-- in when it is income or a transfer into it, otherwise out; a row naming the account twice
-- counts once).
CREATE TABLE private.ledger_account_month_totals (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  account_id bigint NOT NULL REFERENCES public.financial_accounts (id) ON DELETE CASCADE,
  month_start date NOT NULL,
  balance bigint NOT NULL DEFAULT 0,
  statement_expected bigint NOT NULL DEFAULT 0,
  statement_realised bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (workspace_id, account_id, month_start)
);
-- An account's removal cascades here.
CREATE INDEX ledger_account_month_totals_account_id_idx ON private.ledger_account_month_totals (account_id);

-- Per payment month, type and payment method ("Outros" for none): settled income and
-- expense, with how many rows make each total (a method shows only while it has rows).
CREATE TABLE private.ledger_method_month_totals (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  month_start date NOT NULL,
  type text NOT NULL,
  method text NOT NULL,
  cents bigint NOT NULL DEFAULT 0,
  row_count bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (workspace_id, month_start, type, method)
);

ALTER TABLE private.ledger_month_totals ENABLE ROW LEVEL SECURITY;
ALTER TABLE private.ledger_account_month_totals ENABLE ROW LEVEL SECURITY;
ALTER TABLE private.ledger_method_month_totals ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON private.ledger_month_totals, private.ledger_account_month_totals, private.ledger_method_month_totals
  FROM PUBLIC, anon, authenticated;
GRANT SELECT ON private.ledger_month_totals, private.ledger_account_month_totals, private.ledger_method_month_totals
  TO authenticated;
GRANT ALL ON private.ledger_month_totals, private.ledger_account_month_totals, private.ledger_method_month_totals
  TO service_role;
CREATE POLICY ledger_month_totals_select ON private.ledger_month_totals FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY ledger_account_month_totals_select ON private.ledger_account_month_totals FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY ledger_method_month_totals_select ON private.ledger_method_month_totals FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));

-- Folds a set of signed ledger rows into the totals. %s is a query giving (sign, workspace_id,
-- type, amount, is_paid, payment_date, due_date, from_account_id, to_account_id,
-- payment_method): +1 for a row that now counts, -1 for one that no longer does. A key whose
-- net change is zero is not written; a key whose workspace or account is gone (a cascade
-- under way) neither, so a deletion never re-creates what it is deleting.
CREATE FUNCTION private.ledger_totals_fold_sql() RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = '' AS $fold$
  SELECT $sql$
WITH c AS MATERIALIZED (
  SELECT ch.sign, ch.workspace_id, ch.type, ch.is_paid, ch.payment_method, ch.from_account_id, ch.to_account_id,
         ch.sign * round(ch.amount * 100)::bigint AS cents,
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

-- The trigger: what the statement took away counts negatively, what it left positively. An
-- update passes only the rows whose counted columns changed (an edited description writes
-- nothing).
CREATE FUNCTION private.ledger_totals_follow() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  cols constant text := 'workspace_id, type, amount, is_paid, payment_date, due_date, from_account_id, '
                        'to_account_id, payment_method';
  changes text;
BEGIN
  IF TG_OP = 'INSERT' THEN
    changes := format('SELECT 1 AS sign, %s FROM new_rows', cols);
  ELSIF TG_OP = 'DELETE' THEN
    changes := format('SELECT -1 AS sign, %s FROM old_rows', cols);
  ELSE
    changes := format('SELECT 1 AS sign, n.* FROM (SELECT %1$s FROM new_rows EXCEPT ALL SELECT %1$s FROM old_rows) n '
                      'UNION ALL SELECT -1, o.* FROM (SELECT %1$s FROM old_rows EXCEPT ALL SELECT %1$s FROM new_rows) o',
                      cols);
  END IF;
  EXECUTE format(private.ledger_totals_fold_sql(), changes);
  RETURN NULL;
END
$$;

CREATE FUNCTION private.ledger_totals_clear() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  DELETE FROM private.ledger_month_totals WHERE true;
  DELETE FROM private.ledger_account_month_totals WHERE true;
  DELETE FROM private.ledger_method_month_totals WHERE true;
  RETURN NULL;
END
$$;

REVOKE EXECUTE ON FUNCTION private.ledger_totals_fold_sql(), private.ledger_totals_follow(),
  private.ledger_totals_clear() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER ledger_totals_insert AFTER INSERT ON public.financial_transactions
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION private.ledger_totals_follow();
CREATE TRIGGER ledger_totals_update AFTER UPDATE ON public.financial_transactions
  REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows FOR EACH STATEMENT
  EXECUTE FUNCTION private.ledger_totals_follow();
CREATE TRIGGER ledger_totals_delete AFTER DELETE ON public.financial_transactions
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION private.ledger_totals_follow();
CREATE TRIGGER ledger_totals_truncate AFTER TRUNCATE ON public.financial_transactions
  FOR EACH STATEMENT EXECUTE FUNCTION private.ledger_totals_clear();

-- The ledger as it stands.
DO $$
BEGIN
  EXECUTE format(private.ledger_totals_fold_sql(),
                 'SELECT 1 AS sign, workspace_id, type, amount, is_paid, payment_date, due_date, from_account_id, '
                 'to_account_id, payment_method FROM public.financial_transactions');
END
$$;

-- The nine figures of the monthly ledger for one month.
CREATE OR REPLACE FUNCTION public.ledger_month_figures(p_workspace_id text, p_year integer, p_month integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_base bigint;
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

-- Each active account's balance: its initial balance plus the settled rows that move it,
-- counting only rows paid on or before p_through when it is given. Whole months come from the
-- totals; the days of a month cut short by p_through from its rows.
CREATE OR REPLACE FUNCTION public.ledger_account_balances(p_workspace_id text, p_through date DEFAULT NULL)
RETURNS TABLE (account_id bigint, balance bigint)
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_cut date;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  v_cut := date_trunc('month', p_through + 1)::date;
  RETURN QUERY
  WITH settled AS (
    SELECT x.type, x.from_account_id, x.to_account_id, round(x.amount * 100)::bigint AS cents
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
  SELECT a.id, (round(a.initial_balance * 100)
                + coalesce((SELECT sum(m.cents) FROM moves m WHERE m.account_id = a.id), 0))::bigint
  FROM public.financial_accounts a
  WHERE a.workspace_id = p_workspace_id AND a.is_active
  ORDER BY a.id;
END
$$;

-- The annual summary's figures for one year (see 0029 for their meaning). Methods come
-- largest first; equal totals in the order the ledger (latest due first) meets them, which
-- only equal totals need and so only they read their rows.
CREATE OR REPLACE FUNCTION public.ledger_year_figures(p_workspace_id text, p_year integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_end date;
  v_base bigint;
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

-- Where one account's statement of a month starts: its rows with an effective date before the
-- month, all of them ("expected") and the paid ones ("realised"), without the initial balance.
CREATE OR REPLACE FUNCTION public.ledger_statement_opening(p_workspace_id text, p_account_id bigint,
                                                           p_year integer, p_month integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  f record;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  IF p_month NOT BETWEEN 1 AND 12 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Mês inválido.';
  END IF;
  v_start := make_date(p_year, p_month, 1);
  SELECT coalesce(sum(t.statement_expected), 0) AS expected, coalesce(sum(t.statement_realised), 0) AS realised
  INTO f
  FROM private.ledger_account_month_totals t
  WHERE t.workspace_id = p_workspace_id AND t.account_id = p_account_id AND t.month_start < v_start;
  RETURN jsonb_build_object('expected', f.expected, 'realised', f.realised);
END
$$;

-- Income minus expense of every row whose effective date falls before p_before, paid or not;
-- transfers count nothing. Whole months from the totals, the days of p_before's month before
-- it from its rows.
CREATE OR REPLACE FUNCTION public.report_balance_before(p_workspace_id text, p_before date)
RETURNS bigint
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
  RETURN (v_months + v_days)::bigint;
END
$$;
