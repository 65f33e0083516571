-- The annual summary's largest movements of a year, picked where the ledger lives instead of
-- from the year's rows sent to the client: the five largest paid income rows and the five
-- largest paid expense rows whose payment date falls in the year, income first. Amounts are
-- compared in cents rounded half away from zero, as the application reads them; equal amounts
-- keep the order of a ledger read (latest due first, then by id). Runs as the caller, so
-- row-level security applies, and refuses a workspace the caller is not a member of.
CREATE OR REPLACE FUNCTION public.ledger_top_movements(p_workspace_id text, p_year integer)
RETURNS SETOF public.financial_transactions
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_start date;
  v_end date;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  v_start := make_date(p_year, 1, 1);
  v_end := make_date(p_year + 1, 1, 1);
  RETURN QUERY
  SELECT t.*
  FROM (
    (SELECT x.id, 0 AS side,
            row_number() OVER (ORDER BY round(x.amount * 100) DESC, x.due_date DESC, x.id) AS n
     FROM public.financial_transactions x
     WHERE x.workspace_id = p_workspace_id AND x.is_paid AND x.payment_date >= v_start AND x.payment_date < v_end
       AND x.type = 'entrada'
     ORDER BY n
     LIMIT 5)
    UNION ALL
    (SELECT x.id, 1 AS side,
            row_number() OVER (ORDER BY round(x.amount * 100) DESC, x.due_date DESC, x.id) AS n
     FROM public.financial_transactions x
     WHERE x.workspace_id = p_workspace_id AND x.is_paid AND x.payment_date >= v_start AND x.payment_date < v_end
       AND x.type = 'saida'
     ORDER BY n
     LIMIT 5)
  ) pick
  JOIN public.financial_transactions t ON t.id = pick.id
  ORDER BY pick.side, pick.n;
END
$$;

REVOKE EXECUTE ON FUNCTION public.ledger_top_movements(text, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.ledger_top_movements(text, integer) TO authenticated;
