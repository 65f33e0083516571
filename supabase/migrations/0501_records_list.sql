-- All records of one type in one answer, for the record lists.
--
-- A REST read stops at 1000 rows, so a list of 10,000 records would otherwise take ten
-- round trips plus a lookup of every client named in them. This gives every row (all columns,
-- as a plain read gives them; newest first) and, when the caller names the slot that holds
-- the client, the first value of each client record found there.

CREATE OR REPLACE FUNCTION public.records_list_instances(p_template_id bigint, p_client_slot integer DEFAULT NULL)
RETURNS json
LANGUAGE sql
STABLE
SECURITY INVOKER
SET search_path = ''
AS $$
  -- json (not jsonb) aggregates: building a 10,000-entry jsonb value costs seconds. A type
  -- the caller cannot see gives null; one of a workspace the caller left raises 42501.
  SELECT json_build_object(
    'rows', (
      SELECT coalesce(json_agg(r.*), '[]'::json)
      FROM (SELECT i.* FROM public.entity_instances i
            WHERE i.template_id = p_template_id
            ORDER BY i.created_at DESC NULLS LAST, i.id DESC) AS r),
    'clientNames', (
      -- Distinct client ids first, then one index lookup each.
      WITH ids AS MATERIALIZED (
        SELECT DISTINCT btrim(i.field_values ->> p_client_slot)::bigint AS id
        FROM public.entity_instances i
        WHERE p_client_slot IS NOT NULL AND p_client_slot >= 0
          AND i.template_id = p_template_id
          AND jsonb_typeof(i.field_values) = 'array'
          AND btrim(i.field_values ->> p_client_slot) ~ '^[0-9]{1,18}$')
      SELECT coalesce(json_object_agg(c.id::text, btrim(c.field_values ->> 0)), '{}'::json)
      FROM ids JOIN public.entity_instances c ON c.id = ids.id
      WHERE jsonb_typeof(c.field_values) = 'array'
        AND coalesce(btrim(c.field_values ->> 0), '') <> ''))
  FROM public.custom_entities e
  WHERE e.id = p_template_id AND private.require_member(e.workspace_id) IS NOT NULL
$$;

REVOKE ALL ON FUNCTION public.records_list_instances(bigint, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.records_list_instances(bigint, integer) TO authenticated, service_role;
