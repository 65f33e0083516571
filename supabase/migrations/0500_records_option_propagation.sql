-- Renaming or removing a selection option in every stored record of a type.
--
-- Records keep their values by position, so the option manager names the field's slot. One
-- statement in one transaction rewrites every record of the type (no page of rows is left
-- half done, no read is capped at 1000 rows); the type row is locked so a concurrent field
-- deletion cannot move the slot underneath.

CREATE OR REPLACE FUNCTION public.records_propagate_option(
  p_template_id bigint, p_slot integer, p_multiple boolean, p_old text, p_new text DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql
VOLATILE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_ws text;
  v_rewritten integer := 0;
BEGIN
  PERFORM private.require_uid();
  SELECT e.workspace_id INTO v_ws FROM public.custom_entities e WHERE e.id = p_template_id FOR UPDATE;
  IF v_ws IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  PERFORM private.require_member(v_ws);
  IF p_slot IS NULL OR p_slot < 0 OR p_old IS NULL OR p_old IS NOT DISTINCT FROM p_new THEN
    RETURN 0;
  END IF;

  UPDATE public.entity_instances i
     SET field_values = jsonb_set(i.field_values, ARRAY[p_slot::text], to_jsonb(c.new_text))
    FROM (
      SELECT r.id,
             private.rewrite_option(r.field_values ->> p_slot, p_old, p_new, coalesce(p_multiple, false)) AS new_text
        FROM public.entity_instances r
       WHERE r.template_id = p_template_id
         AND jsonb_typeof(r.field_values) = 'array'
         AND jsonb_array_length(r.field_values) > p_slot
    ) AS c
   WHERE i.id = c.id AND c.new_text IS NOT NULL;
  GET DIAGNOSTICS v_rewritten = ROW_COUNT;
  RETURN v_rewritten;
END;
$$;

REVOKE ALL ON FUNCTION public.records_propagate_option(bigint, integer, boolean, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.records_propagate_option(bigint, integer, boolean, text, text)
  TO authenticated, service_role;
