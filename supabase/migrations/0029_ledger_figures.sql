-- The money screens' figures, computed where the ledger lives instead of from every row sent
-- to the client. Each function runs as the caller (row-level security applies to every row it
-- reads) and refuses a workspace the caller is not a member of. Amounts are rounded to cents
-- row by row, half away from zero, exactly as the application reads them, and summed as
-- integers. A row counts as settled when it is paid and has a payment date; it then falls on
-- its payment date, otherwise on its due date ("effective" date).

-- A month's rows are read as those paid in the month plus the unsettled ones due in it: the
-- second half has its index (workspace_id, due_date, id); this one serves the first.
CREATE INDEX IF NOT EXISTS financial_transactions_workspace_id_payment_date_idx
  ON public.financial_transactions (workspace_id, payment_date);

CREATE OR REPLACE FUNCTION private.ledger_check_member(p_workspace_id text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '28000', MESSAGE = 'Usuário não autenticado.';
  END IF;
  IF NOT private.is_member(p_workspace_id) THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = 'Acesso negado ao workspace.';
  END IF;
END
$$;

-- The sum of the active accounts' initial balances: where every balance starts.
CREATE OR REPLACE FUNCTION private.ledger_base_cents(p_workspace_id text) RETURNS bigint
LANGUAGE sql STABLE SECURITY INVOKER SET search_path = '' AS $$
  SELECT coalesce(sum(round(a.initial_balance * 100)), 0)::bigint
  FROM public.financial_accounts a
  WHERE a.workspace_id = p_workspace_id AND a.is_active
$$;

-- The nine figures of the monthly ledger for one month.
CREATE OR REPLACE FUNCTION public.ledger_month_figures(p_workspace_id text, p_year integer, p_month integer)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_end date;
  v_base bigint;
  f record;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  IF p_month NOT BETWEEN 1 AND 12 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Mês inválido.';
  END IF;
  v_start := make_date(p_year, p_month, 1);
  v_end := (v_start + interval '1 month')::date;
  v_base := private.ledger_base_cents(p_workspace_id);
  SELECT
    coalesce(sum(t.signed) FILTER (WHERE t.settled AND t.payment_date < v_start), 0) AS realized_before,
    coalesce(sum(t.signed) FILTER (WHERE t.eff < v_start), 0) AS expected_before,
    coalesce(sum(t.cents) FILTER (WHERE t.settled AND t.payment_date >= v_start AND t.payment_date < v_end
                                  AND t.type = 'entrada'), 0) AS paid_income,
    coalesce(sum(t.cents) FILTER (WHERE t.settled AND t.payment_date >= v_start AND t.payment_date < v_end
                                  AND t.type = 'saida'), 0) AS paid_expense,
    coalesce(sum(t.cents) FILTER (WHERE t.settled AND t.payment_date >= v_start AND t.payment_date < v_end
                                  AND t.type = 'transferencia'), 0) AS paid_transfers,
    coalesce(sum(t.cents) FILTER (WHERE t.eff >= v_start AND t.eff < v_end AND t.type = 'entrada'), 0)
      AS expected_income,
    coalesce(sum(t.cents) FILTER (WHERE t.eff >= v_start AND t.eff < v_end AND t.type = 'saida'), 0)
      AS expected_expense,
    coalesce(sum(t.cents) FILTER (WHERE t.eff >= v_start AND t.eff < v_end AND t.type = 'transferencia'), 0)
      AS expected_transfers
  INTO f
  FROM (
    SELECT x.type, x.payment_date, c.cents, s.settled,
           CASE WHEN s.settled THEN x.payment_date ELSE x.due_date END AS eff,
           CASE x.type WHEN 'entrada' THEN c.cents WHEN 'saida' THEN -c.cents ELSE 0 END AS signed
    FROM public.financial_transactions x
    CROSS JOIN LATERAL (SELECT round(x.amount * 100)::bigint AS cents) c
    CROSS JOIN LATERAL (SELECT x.is_paid AND x.payment_date IS NOT NULL AS settled) s
    WHERE x.workspace_id = p_workspace_id
  ) t;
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

-- Each active account's balance: its initial balance plus the settled rows that move it
-- (income adds to its account, an expense takes from it, a transfer moves from one to the
-- other), counting only rows paid on or before p_through when it is given.
CREATE OR REPLACE FUNCTION public.ledger_account_balances(p_workspace_id text, p_through date DEFAULT NULL)
RETURNS TABLE (account_id bigint, balance bigint)
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  RETURN QUERY
  -- One scan of the settled rows; each account's moves summed on each side apart.
  WITH settled AS (
    SELECT x.type, x.from_account_id, x.to_account_id, round(x.amount * 100)::bigint AS cents
    FROM public.financial_transactions x
    WHERE x.workspace_id = p_workspace_id AND x.is_paid AND x.payment_date IS NOT NULL
      AND (p_through IS NULL OR x.payment_date <= p_through)
  ),
  moves AS (
    SELECT s.from_account_id AS account_id, sum(CASE WHEN s.type = 'entrada' THEN s.cents ELSE -s.cents END) AS cents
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

-- The annual summary's figures for one year: opening balances, the year's income and
-- expense (realised by payment date, forecast by effective date), the realised ones per month
-- and per payment method (a row without one is "Outros"), and the active accounts' balances at
-- the year's end. Methods come largest first; equal totals in the order the ledger (latest
-- due first) meets them.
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

  WITH t AS MATERIALIZED (
    SELECT x.id, x.type, c.cents, s.settled, x.payment_date, x.due_date, x.payment_method,
           CASE WHEN s.settled THEN x.payment_date ELSE x.due_date END AS eff,
           CASE x.type WHEN 'entrada' THEN c.cents WHEN 'saida' THEN -c.cents ELSE 0 END AS signed,
           s.settled AND x.payment_date >= v_start AND x.payment_date < v_end AS paid_in_year
    FROM public.financial_transactions x
    CROSS JOIN LATERAL (SELECT round(x.amount * 100)::bigint AS cents) c
    CROSS JOIN LATERAL (SELECT x.is_paid AND x.payment_date IS NOT NULL AS settled) s
    WHERE x.workspace_id = p_workspace_id
  ),
  totals AS (
    SELECT
      coalesce(sum(t.signed) FILTER (WHERE t.settled AND t.payment_date < v_start), 0) AS realized_before,
      coalesce(sum(t.signed) FILTER (WHERE t.eff < v_start), 0) AS forecast_before,
      coalesce(sum(t.cents) FILTER (WHERE t.paid_in_year AND t.type = 'entrada'), 0) AS realized_income,
      coalesce(sum(t.cents) FILTER (WHERE t.paid_in_year AND t.type = 'saida'), 0) AS realized_expense,
      coalesce(sum(t.cents) FILTER (WHERE t.eff >= v_start AND t.eff < v_end AND t.type = 'entrada'), 0)
        AS forecast_income,
      coalesce(sum(t.cents) FILTER (WHERE t.eff >= v_start AND t.eff < v_end AND t.type = 'saida'), 0)
        AS forecast_expense
    FROM t
  ),
  months AS (
    SELECT jsonb_agg(coalesce(p.income, 0) ORDER BY m.n) AS income,
           jsonb_agg(coalesce(p.expense, 0) ORDER BY m.n) AS expense
    FROM generate_series(1, 12) AS m(n)
    LEFT JOIN (SELECT extract(month FROM t.payment_date)::int AS n,
                      sum(t.cents) FILTER (WHERE t.type = 'entrada') AS income,
                      sum(t.cents) FILTER (WHERE t.type = 'saida') AS expense
               FROM t WHERE t.paid_in_year GROUP BY 1) p ON p.n = m.n
  ),
  methods AS (
    SELECT
      coalesce(jsonb_agg(jsonb_build_array(g.method, g.cents) ORDER BY g.cents DESC, g.latest DESC, g.first_id)
               FILTER (WHERE g.type = 'entrada'), '[]'::jsonb) AS income,
      coalesce(jsonb_agg(jsonb_build_array(g.method, g.cents) ORDER BY g.cents DESC, g.latest DESC, g.first_id)
               FILTER (WHERE g.type = 'saida'), '[]'::jsonb) AS expense
    FROM (SELECT t.type, coalesce(t.payment_method, 'Outros') AS method, sum(t.cents) AS cents,
                 max(t.due_date) AS latest, min(t.id) AS first_id
          FROM t WHERE t.paid_in_year AND t.type IN ('entrada', 'saida')
          GROUP BY 1, 2) g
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

-- Where one account's statement of a month starts: its initial balance plus its rows with an
-- effective date before the month, all of them ("expected") and the paid ones ("realised"). A
-- row moves the account in when it is income, or a transfer into it; otherwise out.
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
  SELECT coalesce(sum(t.signed), 0) AS expected, coalesce(sum(t.signed) FILTER (WHERE t.is_paid), 0) AS realised
  INTO f
  FROM (
    SELECT x.is_paid,
           CASE WHEN CASE WHEN x.type = 'transferencia' THEN coalesce(x.to_account_id = p_account_id, false)
                          ELSE x.type = 'entrada' END
                THEN round(x.amount * 100)::bigint ELSE -round(x.amount * 100)::bigint END AS signed
    FROM public.financial_transactions x
    WHERE x.workspace_id = p_workspace_id
      AND (x.from_account_id = p_account_id OR x.to_account_id = p_account_id)
      AND CASE WHEN x.is_paid AND x.payment_date IS NOT NULL THEN x.payment_date ELSE x.due_date END < v_start
  ) t;
  RETURN jsonb_build_object('expected', f.expected, 'realised', f.realised);
END
$$;

REVOKE EXECUTE ON FUNCTION private.ledger_check_member(text), private.ledger_base_cents(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION private.ledger_check_member(text), private.ledger_base_cents(text) TO authenticated;
REVOKE EXECUTE ON FUNCTION public.ledger_month_figures(text, integer, integer),
  public.ledger_account_balances(text, date), public.ledger_year_figures(text, integer),
  public.ledger_statement_opening(text, bigint, integer, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.ledger_month_figures(text, integer, integer),
  public.ledger_account_balances(text, date), public.ledger_year_figures(text, integer),
  public.ledger_statement_opening(text, bigint, integer, integer) TO authenticated;
