-- What the financial report's filters are made of and the balance before its period, computed
-- where the ledger lives so the report reads only its period's rows. Both run as the caller
-- (row-level security applies) and refuse a workspace the caller is not a member of.

-- The ledger's distinct (source document, document type text) pairs and its distinct clients,
-- each in the order first met reading the ledger latest due first, then by id: the order the
-- filters list them in.
CREATE OR REPLACE FUNCTION public.report_ledger_sources(p_workspace_id text)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_documents jsonb;
  v_clients jsonb;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  SELECT coalesce(jsonb_agg(jsonb_build_array(d.source_document_id, d.document_type) ORDER BY d.first_seen), '[]')
  INTO v_documents
  FROM (
    SELECT r.source_document_id, r.document_type, min(r.n) AS first_seen
    FROM (
      SELECT x.source_document_id, x.document_type,
             row_number() OVER (ORDER BY x.due_date DESC, x.id) AS n
      FROM public.financial_transactions x
      WHERE x.workspace_id = p_workspace_id AND x.source_document_id IS NOT NULL
    ) r
    GROUP BY r.source_document_id, r.document_type
  ) d;
  SELECT coalesce(jsonb_agg(c.client_instance_id ORDER BY c.first_seen), '[]')
  INTO v_clients
  FROM (
    SELECT r.client_instance_id, min(r.n) AS first_seen
    FROM (
      SELECT x.client_instance_id, row_number() OVER (ORDER BY x.due_date DESC, x.id) AS n
      FROM public.financial_transactions x
      WHERE x.workspace_id = p_workspace_id AND x.client_instance_id IS NOT NULL
    ) r
    GROUP BY r.client_instance_id
  ) c;
  RETURN jsonb_build_object('documents', v_documents, 'clients', v_clients);
END
$$;

-- Income minus expense of every row whose effective date falls before p_before, paid or not;
-- transfers count nothing. Cents rounded row by row as the application reads them.
CREATE OR REPLACE FUNCTION public.report_balance_before(p_workspace_id text, p_before date)
RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_sum bigint;
BEGIN
  PERFORM private.ledger_check_member(p_workspace_id);
  SELECT coalesce(sum(CASE x.type WHEN 'entrada' THEN round(x.amount * 100)
                                  WHEN 'saida' THEN -round(x.amount * 100) ELSE 0 END), 0)::bigint
  INTO v_sum
  FROM public.financial_transactions x
  WHERE x.workspace_id = p_workspace_id
    AND CASE WHEN x.is_paid AND x.payment_date IS NOT NULL THEN x.payment_date ELSE x.due_date END < p_before;
  RETURN v_sum;
END
$$;

REVOKE EXECUTE ON FUNCTION public.report_ledger_sources(text), public.report_balance_before(text, date)
  FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.report_ledger_sources(text), public.report_balance_before(text, date)
  TO authenticated;
