-- Changes to a record type's fields that must rewrite every stored record of the type.
--
-- A record keeps its values by position (the type's non-stockable fields in ascending id
-- order), so deleting a field or renaming a selection option touches every record. Doing it
-- here keeps it to one statement in one transaction: all records move together or none do,
-- and no read is capped at a page of rows.

-- The value slots of a type: its fields in ascending id order, less the multiple
-- relationships to a stock-keeping type, which keep their items elsewhere.
CREATE OR REPLACE FUNCTION private.records_slot_field_ids(p_entity_id bigint)
RETURNS bigint[]
LANGUAGE sql
STABLE
SECURITY INVOKER
SET search_path = ''
AS $$
  SELECT coalesce(array_agg(f.id ORDER BY f.id), '{}')
  FROM public.custom_fields f
  LEFT JOIN public.custom_entities linked ON linked.id = f.referenced_entity_id
  WHERE f.entity_id = p_entity_id
    AND NOT (f.type = 'relacionamento'
             AND f.selection_type = 'multipla'
             AND coalesce(linked.has_stock, false))
$$;

-- The entries of a JSON array less the given zero-based positions.
CREATE OR REPLACE FUNCTION private.records_drop_positions(p_values jsonb, p_positions integer[])
RETURNS jsonb
LANGUAGE sql
IMMUTABLE
SET search_path = ''
AS $$
  SELECT coalesce(jsonb_agg(t.e ORDER BY t.i), '[]'::jsonb)
  FROM jsonb_array_elements(p_values) WITH ORDINALITY AS t(e, i)
  WHERE (t.i - 1)::integer <> ALL (p_positions)
$$;

-- Locks the type for the caller and gives its workspace; refuses strangers.
CREATE OR REPLACE FUNCTION private.records_lock_entity(p_entity_id bigint)
RETURNS text
LANGUAGE plpgsql
VOLATILE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_ws text;
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '28000', MESSAGE = 'Usuário não autenticado.';
  END IF;
  SELECT e.workspace_id INTO v_ws FROM public.custom_entities e WHERE e.id = p_entity_id FOR UPDATE;
  IF v_ws IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  IF NOT private.is_member(v_ws) THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = 'Acesso negado ao workspace.';
  END IF;
  RETURN v_ws;
END;
$$;

-- Deletes fields of one type and drops their slots from every record of it. Ids that are not
-- fields of this type are left alone. Gives the number of records rewritten.
CREATE OR REPLACE FUNCTION public.records_delete_fields(p_entity_id bigint, p_field_ids bigint[])
RETURNS integer
LANGUAGE plpgsql
VOLATILE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_slots bigint[];
  v_positions integer[];
  v_rewritten integer := 0;
BEGIN
  PERFORM private.records_lock_entity(p_entity_id);
  IF p_field_ids IS NULL OR cardinality(p_field_ids) = 0 THEN
    RETURN 0;
  END IF;

  v_slots := private.records_slot_field_ids(p_entity_id);
  SELECT coalesce(array_agg((s.i - 1)::integer ORDER BY s.i), '{}')
    INTO v_positions
    FROM unnest(v_slots) WITH ORDINALITY AS s(id, i)
   WHERE s.id = ANY (p_field_ids);

  DELETE FROM public.custom_fields f WHERE f.entity_id = p_entity_id AND f.id = ANY (p_field_ids);

  IF cardinality(v_positions) > 0 THEN
    UPDATE public.entity_instances i
       SET field_values = private.records_drop_positions(i.field_values, v_positions)
     WHERE i.template_id = p_entity_id
       AND jsonb_typeof(i.field_values) = 'array'
       AND jsonb_array_length(i.field_values) > v_positions[1];
    GET DIAGNOSTICS v_rewritten = ROW_COUNT;
  END IF;
  RETURN v_rewritten;
END;
$$;

-- The new text of one slot after an option was renamed (p_new set) or removed (p_new null);
-- null when the record does not hold the old option and is left as it is.
CREATE OR REPLACE FUNCTION private.records_rewrite_option(
  p_text text, p_multiple boolean, p_old text, p_new text)
RETURNS text
LANGUAGE plpgsql
IMMUTABLE
SET search_path = ''
AS $$
DECLARE
  v_list jsonb;
  v_old jsonb := to_jsonb(p_old);
BEGIN
  IF p_text IS NULL OR p_text = '' THEN
    RETURN NULL;
  END IF;
  IF NOT p_multiple THEN
    IF p_text = p_old THEN
      RETURN coalesce(p_new, '');
    END IF;
    RETURN NULL;
  END IF;

  BEGIN
    v_list := p_text::jsonb;
  EXCEPTION WHEN others THEN
    RETURN NULL;  -- not JSON: leave the record alone
  END;
  IF jsonb_typeof(v_list) <> 'array' OR NOT EXISTS (
       SELECT 1 FROM jsonb_array_elements(v_list) AS t(e) WHERE t.e = v_old) THEN
    RETURN NULL;
  END IF;
  -- Compact JSON, the form the application writes.
  RETURN '[' || coalesce((
      SELECT string_agg(CASE WHEN t.e = v_old THEN to_jsonb(p_new)::text ELSE t.e::text END, ','
                        ORDER BY t.i)
      FROM jsonb_array_elements(v_list) WITH ORDINALITY AS t(e, i)
      WHERE NOT (t.e = v_old AND p_new IS NULL)), '') || ']';
END;
$$;

-- Renames (p_new set) or removes (p_new null) a selection option in the slot of every record
-- of the type. Gives the number of records rewritten.
CREATE OR REPLACE FUNCTION public.records_propagate_option(
  p_template_id bigint, p_slot integer, p_multiple boolean, p_old text, p_new text DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql
VOLATILE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_rewritten integer := 0;
BEGIN
  PERFORM private.records_lock_entity(p_template_id);
  IF p_slot IS NULL OR p_slot < 0 OR p_old IS NULL THEN
    RETURN 0;
  END IF;

  UPDATE public.entity_instances i
     SET field_values = jsonb_set(i.field_values, ARRAY[p_slot::text], to_jsonb(c.new_text))
    FROM (
      SELECT r.id,
             private.records_rewrite_option(r.field_values ->> p_slot, p_multiple, p_old, p_new) AS new_text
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

REVOKE ALL ON FUNCTION public.records_delete_fields(bigint, bigint[]) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.records_propagate_option(bigint, integer, boolean, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.records_delete_fields(bigint, bigint[]) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.records_propagate_option(bigint, integer, boolean, text, text)
  TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION private.records_slot_field_ids(bigint), private.records_drop_positions(jsonb, integer[]),
  private.records_lock_entity(bigint), private.records_rewrite_option(text, boolean, text, text)
  TO authenticated, service_role;
