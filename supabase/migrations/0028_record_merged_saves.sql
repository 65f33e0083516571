-- Two people editing one record each keep their work: a form's save writes only the values its
-- user changed, merged by field into the stored record in one statement, and a value another
-- person changed since the form read it is reported instead of overwritten.
-- A create that may be retried carries a key of the client's making: a retry after a lost
-- answer finds the record the first attempt made instead of adding a second one.

ALTER TABLE public.entity_instances ADD COLUMN client_key uuid NULL;
CREATE UNIQUE INDEX entity_instances_client_key ON public.entity_instances (client_key);

-- p_slots:   {"<slot>": {"base": text the form read, "value": text to write}}
-- p_columns: {"<column>": value} for the record's other columns the user changed
-- p_seen:    the record's updated_at as the form read it; when unchanged nothing can clash.
-- Answers {"status": "saved", "updated_at"}, {"status": "conflict", "conflicts":
-- [{"slot", "theirs"}], "updated_at"} (nothing written), or {"status": "missing"} when the
-- record is gone or the caller may not change it. Runs as the caller: row-level security
-- decides, as for any update.
CREATE FUNCTION public.save_record_changes(p_id bigint, p_seen timestamptz, p_slots jsonb, p_columns jsonb)
RETURNS jsonb
LANGUAGE plpgsql VOLATILE SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  cur public.entity_instances;
  vals jsonb;
  conflicts jsonb := '[]'::jsonb;
  cols jsonb := coalesce(p_columns, '{}'::jsonb);
  slot text;
  change jsonb;
  i integer;
  stored text;
  written timestamptz;
BEGIN
  PERFORM private.require_uid();
  SELECT * INTO cur FROM public.entity_instances WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('status', 'missing');
  END IF;
  vals := CASE WHEN jsonb_typeof(cur.field_values) = 'array' THEN cur.field_values ELSE '[]'::jsonb END;
  FOR slot, change IN SELECT key, value FROM jsonb_each(coalesce(p_slots, '{}'::jsonb)) LOOP
    IF slot !~ '^[0-9]{1,4}$' THEN
      RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Campo inválido no salvamento.';
    END IF;
    i := slot::integer;
    stored := coalesce(vals ->> i, '');
    IF cur.updated_at IS DISTINCT FROM p_seen
       AND stored <> coalesce(change ->> 'base', '')
       AND stored <> coalesce(change ->> 'value', '') THEN
      conflicts := conflicts || jsonb_build_array(jsonb_build_object('slot', i, 'theirs', stored));
    END IF;
    WHILE jsonb_array_length(vals) <= i LOOP
      vals := vals || '[""]'::jsonb;
    END LOOP;
    vals := jsonb_set(vals, ARRAY[slot], to_jsonb(coalesce(change ->> 'value', '')));
  END LOOP;
  IF jsonb_array_length(conflicts) > 0 THEN
    RETURN jsonb_build_object('status', 'conflict', 'conflicts', conflicts, 'updated_at', cur.updated_at);
  END IF;

  UPDATE public.entity_instances SET
    field_values = vals,
    tag_id = CASE WHEN cols ? 'tag_id' THEN (cols ->> 'tag_id')::bigint ELSE tag_id END,
    stockable_relationship_values = CASE WHEN cols ? 'stockable_relationship_values'
      THEN coalesce(nullif(cols -> 'stockable_relationship_values', 'null'::jsonb), '[]'::jsonb)
      ELSE stockable_relationship_values END,
    stock_info = CASE WHEN cols ? 'stock_info' THEN nullif(cols -> 'stock_info', 'null'::jsonb) ELSE stock_info END,
    field_fee_selections = CASE WHEN cols ? 'field_fee_selections'
      THEN coalesce(nullif(cols -> 'field_fee_selections', 'null'::jsonb), '{}'::jsonb)
      ELSE field_fee_selections END,
    client_instance_id = CASE WHEN cols ? 'client_instance_id'
      THEN (cols ->> 'client_instance_id')::bigint ELSE client_instance_id END,
    document_number = CASE WHEN cols ? 'document_number'
      THEN (cols ->> 'document_number')::integer ELSE document_number END
  WHERE id = p_id
  RETURNING updated_at INTO written;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('status', 'missing');
  END IF;
  RETURN jsonb_build_object('status', 'saved', 'updated_at', written);
END
$$;
REVOKE EXECUTE ON FUNCTION public.save_record_changes(bigint, timestamptz, jsonb, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.save_record_changes(bigint, timestamptz, jsonb, jsonb) TO authenticated, service_role;

-- The team screen follows who joins, leaves or changes role while it is open.
ALTER PUBLICATION supabase_realtime ADD TABLE public.workspace_members;
