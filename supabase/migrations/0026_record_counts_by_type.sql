-- The records hub shows how many records each of the workspace's types holds: one grouped
-- count over the workspace's records (an index-only scan of its workspace/type index) instead
-- of a request per type. It runs as the caller, so it counts the rows the caller may read.
CREATE OR REPLACE FUNCTION public.record_counts_by_type(p_workspace_id text)
RETURNS TABLE (template_id bigint, record_count bigint)
LANGUAGE sql STABLE SECURITY INVOKER SET search_path = '' AS $$
  SELECT i.template_id, count(*)::bigint
  FROM public.entity_instances i
  WHERE i.workspace_id = p_workspace_id
  GROUP BY i.template_id
$$;
REVOKE EXECUTE ON FUNCTION public.record_counts_by_type(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.record_counts_by_type(text) TO authenticated;
