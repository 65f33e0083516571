-- All records of one type in one answer, for the record lists.
--
-- A REST read stops at 1000 rows, so a list of 10,000 records would otherwise take ten
-- round trips plus a lookup of every client named in them. This gives every row (all columns,
-- as a plain read gives them; newest first) and, when the caller names the slot that holds
-- the client, the first value of each client record found there.

CREATE OR REPLACE FUNCTION public.records_list_instances(p_template_id bigint, p_client_slot integer DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql
STABLE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_ws text;
  v_rows jsonb;
  v_names jsonb := '{}'::jsonb;
BEGIN
  PERFORM private.require_uid();
  SELECT e.workspace_id INTO v_ws FROM public.custom_entities e WHERE e.id = p_template_id;
  IF v_ws IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  PERFORM private.require_member(v_ws);

  SELECT coalesce(jsonb_agg(to_jsonb(i.*) ORDER BY i.created_at DESC NULLS LAST, i.id DESC), '[]'::jsonb)
    INTO v_rows
    FROM public.entity_instances i
   WHERE i.template_id = p_template_id;

  IF p_client_slot IS NOT NULL AND p_client_slot >= 0 THEN
    SELECT coalesce(jsonb_object_agg(c.id::text, btrim(c.field_values ->> 0)), '{}'::jsonb)
      INTO v_names
      FROM public.entity_instances c
     WHERE c.id IN (
             SELECT btrim(i.field_values ->> p_client_slot)::bigint
               FROM public.entity_instances i
              WHERE i.template_id = p_template_id
                AND jsonb_typeof(i.field_values) = 'array'
                AND btrim(i.field_values ->> p_client_slot) ~ '^[0-9]{1,18}$')
       AND jsonb_typeof(c.field_values) = 'array'
       AND coalesce(btrim(c.field_values ->> 0), '') <> '';
  END IF;

  RETURN jsonb_build_object('rows', v_rows, 'clientNames', v_names);
END;
$$;

REVOKE ALL ON FUNCTION public.records_list_instances(bigint, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.records_list_instances(bigint, integer) TO authenticated, service_role;
