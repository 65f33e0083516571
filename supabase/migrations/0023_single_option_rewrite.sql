-- A single selection field may store no selection_type at all; comparing it with 'multipla'
-- then gives null, and the option rewrite took every such field for a multiple one, so a
-- renamed or removed option stayed in the records. Null counts as single.
CREATE OR REPLACE FUNCTION public.change_field_option(p_field_id bigint, p_old text, p_new text,
  p_options jsonb DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  fld record;
  field_slot integer;
  multiple boolean;
  rewritten integer := 0;
BEGIN
  PERFORM private.require_uid();
  SELECT f.id, f.entity_id, f.selection_type INTO fld FROM public.custom_fields f WHERE f.id = p_field_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Campo não encontrado.';
  END IF;
  PERFORM 1 FROM public.custom_entities e WHERE e.id = fld.entity_id FOR UPDATE;
  IF p_options IS NOT NULL THEN
    UPDATE public.custom_fields SET options = p_options WHERE id = p_field_id;
  END IF;
  SELECT s.slot INTO field_slot FROM private.field_slots(fld.entity_id) s WHERE s.field_id = p_field_id;
  IF field_slot IS NULL OR p_old IS NULL OR p_old IS NOT DISTINCT FROM p_new THEN
    RETURN 0;
  END IF;
  multiple := coalesce(fld.selection_type = 'multipla', false);
  UPDATE public.entity_instances i
  SET field_values = jsonb_set(i.field_values, ARRAY[field_slot::text],
        to_jsonb(private.rewrite_option(i.field_values ->> field_slot, p_old, p_new, multiple)))
  WHERE i.template_id = fld.entity_id AND jsonb_typeof(i.field_values) = 'array'
    AND jsonb_array_length(i.field_values) > field_slot
    AND private.rewrite_option(i.field_values ->> field_slot, p_old, p_new, multiple) IS NOT NULL;
  GET DIAGNOSTICS rewritten = ROW_COUNT;
  RETURN rewritten;
END
$$;
