-- A month of the ledger, read as two index ranges: the rows paid in the month (by payment
-- date) and the unsettled ones due in it (by due date). As a filter on the table, with
-- row-level security and the page's ORDER BY ... LIMIT around it, the planner may walk the
-- whole workspace down the due-date index hoping to stop early, and at 100,000 rows walked
-- nearly all of them. Inside a function the page's order and limit never reach the
-- statement: each half reads its own range, whatever the ledger's size. Row-level security
-- decides what the caller sees, as on the table.
CREATE FUNCTION public.ledger_month_rows(p_workspace_id text, p_from date, p_to date)
RETURNS SETOF public.financial_transactions
LANGUAGE sql STABLE SECURITY INVOKER SET search_path = '' AS $$
  SELECT t.* FROM public.financial_transactions t
  WHERE t.workspace_id = p_workspace_id AND t.is_paid IS TRUE
    AND t.payment_date >= p_from AND t.payment_date <= p_to
  UNION ALL
  SELECT t.* FROM public.financial_transactions t
  WHERE t.workspace_id = p_workspace_id AND t.due_date >= p_from AND t.due_date <= p_to
    AND (t.is_paid IS FALSE OR t.payment_date IS NULL);
$$;

REVOKE EXECUTE ON FUNCTION public.ledger_month_rows(text, date, date) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.ledger_month_rows(text, date, date) TO authenticated;

-- A series edit in one pass over its rows: the scope's changes and each row's moved dates
-- in the same UPDATE, so every row is written (and its ledger totals kept) once, not twice.
CREATE OR REPLACE FUNCTION public.update_transaction_series(p_recurrence_id text, p_changes jsonb,
  p_from_installment integer DEFAULT NULL, p_from_due_date date DEFAULT NULL, p_date_shifts jsonb DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  bad text;
  changes jsonb := coalesce(p_changes, '{}');
  touched integer;
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(changes) <> 'object'
     OR (p_date_shifts IS NOT NULL AND jsonb_typeof(p_date_shifts) <> 'array') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Alterações inválidas.';
  END IF;
  SELECT k INTO bad FROM jsonb_object_keys(changes) AS k
  WHERE k NOT IN ('amount', 'description', 'is_fixed', 'payment_method', 'from_account_id', 'total_installments')
  LIMIT 1;
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('Campo não pode ser alterado na série: %s.', bad);
  END IF;
  WITH scoped AS (
    SELECT t.id FROM public.financial_transactions t
    WHERE changes <> '{}' AND t.recurrence_id = p_recurrence_id
      AND CASE WHEN coalesce(p_from_installment, 1) > 1 THEN t.current_installment >= p_from_installment
               WHEN p_from_due_date IS NOT NULL THEN t.due_date >= p_from_due_date
               ELSE true END),
  shifts AS (
    SELECT DISTINCT ON ((s ->> 'id')::bigint) (s ->> 'id')::bigint AS id, (s ->> 'due_date')::date AS due_date,
           (s ->> 'release_date')::date AS release_date
    FROM jsonb_array_elements(coalesce(p_date_shifts, '[]')) WITH ORDINALITY AS e (s, n)
    WHERE (s ->> 'id') IS NOT NULL
    ORDER BY (s ->> 'id')::bigint, e.n),
  work AS (
    SELECT coalesce(c.id, s.id) AS id, c.id IS NOT NULL AS changed, s.due_date, s.release_date
    FROM scoped c FULL JOIN shifts s ON s.id = c.id),
  written AS (
    UPDATE public.financial_transactions t SET
      amount = CASE WHEN w.changed AND changes ? 'amount' THEN (changes ->> 'amount')::numeric ELSE t.amount END,
      description = CASE WHEN w.changed AND changes ? 'description' THEN changes ->> 'description' ELSE t.description END,
      is_fixed = CASE WHEN w.changed AND changes ? 'is_fixed' THEN (changes ->> 'is_fixed')::boolean ELSE t.is_fixed END,
      payment_method = CASE WHEN w.changed AND changes ? 'payment_method' THEN changes ->> 'payment_method'
                            ELSE t.payment_method END,
      from_account_id = CASE WHEN w.changed AND changes ? 'from_account_id' THEN (changes ->> 'from_account_id')::bigint
                             ELSE t.from_account_id END,
      total_installments = CASE WHEN w.changed AND changes ? 'total_installments'
                                THEN (changes ->> 'total_installments')::integer ELSE t.total_installments END,
      due_date = coalesce(w.due_date, t.due_date),
      release_date = coalesce(w.release_date, t.release_date)
    FROM work w
    WHERE t.id = w.id
    RETURNING t.id)
  SELECT count(*)::integer INTO touched FROM written;
  RETURN touched;
END
$$;
