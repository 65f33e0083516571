-- Record-type saves: option renames carried into the records as one map per field, and the
-- records realigned when a field starts or stops holding a value slot.

-- The stored text of a selection slot after applying every rename of p_renames (old text ->
-- new text) at once, so that a swap A <-> B does not collapse into one text; null when the
-- record holds none of the old texts. A multiple value that is not a JSON list of texts stays.
CREATE FUNCTION private.rename_options(stored text, p_renames jsonb, multiple boolean)
RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
DECLARE
  arr jsonb;
BEGIN
  IF stored IS NULL OR stored = '' THEN
    RETURN NULL;
  END IF;
  IF NOT multiple THEN
    IF p_renames ? stored THEN
      RETURN p_renames ->> stored;
    END IF;
    RETURN NULL;
  END IF;
  BEGIN
    arr := stored::jsonb;
  EXCEPTION WHEN others THEN
    RETURN NULL;
  END;
  IF jsonb_typeof(arr) <> 'array'
     OR EXISTS (SELECT 1 FROM jsonb_array_elements(arr) AS t (e) WHERE jsonb_typeof(t.e) <> 'string')
     OR NOT EXISTS (SELECT 1 FROM jsonb_array_elements_text(arr) AS t (e) WHERE p_renames ? t.e) THEN
    RETURN NULL;
  END IF;
  RETURN '[' || (SELECT string_agg(to_jsonb(coalesce(p_renames ->> t.e, t.e))::text, ',' ORDER BY t.i)
                 FROM jsonb_array_elements_text(arr) WITH ORDINALITY AS t (e, i)) || ']';
END
$$;

-- Rewrites the field's slot in every record of its type with the whole rename map, in one
-- transaction; gives the number of records rewritten.
CREATE FUNCTION public.change_field_option(p_field_id bigint, p_renames jsonb)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  fld record;
  field_slot integer;
  rewritten integer := 0;
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(p_renames) IS DISTINCT FROM 'object'
     OR EXISTS (SELECT 1 FROM jsonb_each(p_renames) AS r WHERE jsonb_typeof(r.value) <> 'string') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Renomeações de opções inválidas.';
  END IF;
  SELECT f.id, f.entity_id, f.selection_type INTO fld FROM public.custom_fields f WHERE f.id = p_field_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Campo não encontrado.';
  END IF;
  PERFORM 1 FROM public.custom_entities e WHERE e.id = fld.entity_id FOR UPDATE;
  SELECT s.slot INTO field_slot FROM private.field_slots(fld.entity_id) s WHERE s.field_id = p_field_id;
  IF field_slot IS NULL THEN
    RETURN 0;
  END IF;
  UPDATE public.entity_instances i
  SET field_values = jsonb_set(i.field_values, ARRAY[field_slot::text],
        to_jsonb(private.rename_options(i.field_values ->> field_slot, p_renames,
                                        fld.selection_type = 'multipla')))
  WHERE i.template_id = fld.entity_id AND jsonb_typeof(i.field_values) = 'array'
    AND jsonb_array_length(i.field_values) > field_slot
    AND private.rename_options(i.field_values ->> field_slot, p_renames,
                               fld.selection_type = 'multipla') IS NOT NULL;
  GET DIAGNOSTICS rewritten = ROW_COUNT;
  RETURN rewritten;
END
$$;

-- A field has just started (p_gains) or stopped holding a slot; every later slot of the
-- type's records moves by one. The field's own value is empty when it gains a slot and
-- dropped when it loses one. Callers handle several fields of one type in ascending id order.
CREATE FUNCTION private.shift_field_slot(p_entity_id bigint, p_field_id bigint, p_gains boolean)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  pos integer;
BEGIN
  SELECT count(*)::integer INTO pos FROM private.field_slots(p_entity_id) s
  WHERE s.slot IS NOT NULL AND s.field_id < p_field_id;
  IF p_gains THEN
    UPDATE public.entity_instances i SET field_values = jsonb_insert(i.field_values, ARRAY[pos::text], '""')
    WHERE i.template_id = p_entity_id AND jsonb_typeof(i.field_values) = 'array'
      AND jsonb_array_length(i.field_values) > pos;
  ELSE
    UPDATE public.entity_instances i SET field_values = i.field_values - pos
    WHERE i.template_id = p_entity_id AND jsonb_typeof(i.field_values) = 'array'
      AND jsonb_array_length(i.field_values) > pos;
  END IF;
END
$$;

CREATE FUNCTION private.is_stockable(field_type text, selection_type text, referenced bigint)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT field_type = 'relacionamento' AND selection_type = 'multipla'
         AND coalesce((SELECT e.has_stock FROM public.custom_entities e WHERE e.id = referenced), false)
$$;

-- Turning a field into a multiple relationship to a stock-keeping type, or back.
CREATE FUNCTION private.fields_slot_realign() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  was boolean := private.is_stockable(OLD.type, OLD.selection_type, OLD.referenced_entity_id);
  now_stockable boolean := private.is_stockable(NEW.type, NEW.selection_type, NEW.referenced_entity_id);
BEGIN
  IF was IS DISTINCT FROM now_stockable AND OLD.entity_id = NEW.entity_id THEN
    PERFORM private.shift_field_slot(NEW.entity_id, NEW.id, was);
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER fields_slot_realign AFTER UPDATE OF type, selection_type, referenced_entity_id
  ON public.custom_fields
  FOR EACH ROW EXECUTE FUNCTION private.fields_slot_realign();

-- A type starting or stopping to keep stock changes the slots of every multiple relationship
-- that links to it, in other types as well.
CREATE FUNCTION private.entities_slot_realign() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  f record;
BEGIN
  FOR f IN
    SELECT cf.id, cf.entity_id FROM public.custom_fields cf
    WHERE cf.referenced_entity_id = NEW.id AND cf.type = 'relacionamento' AND cf.selection_type = 'multipla'
    ORDER BY cf.entity_id, cf.id
  LOOP
    PERFORM 1 FROM public.custom_entities e WHERE e.id = f.entity_id FOR UPDATE;
    PERFORM private.shift_field_slot(f.entity_id, f.id, NOT NEW.has_stock);
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER entities_slot_realign AFTER UPDATE OF has_stock ON public.custom_entities
  FOR EACH ROW WHEN (OLD.has_stock IS DISTINCT FROM NEW.has_stock)
  EXECUTE FUNCTION private.entities_slot_realign();

REVOKE EXECUTE ON FUNCTION
  public.change_field_option(bigint, jsonb),
  private.rename_options(text, jsonb, boolean),
  private.shift_field_slot(bigint, bigint, boolean),
  private.is_stockable(text, text, bigint),
  private.fields_slot_realign(),
  private.entities_slot_realign()
FROM PUBLIC, anon, authenticated;

GRANT EXECUTE ON FUNCTION public.change_field_option(bigint, jsonb) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION private.rename_options(text, jsonb, boolean) TO authenticated, service_role;
