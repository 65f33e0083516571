-- Stock write-off of a finalised document, in one transaction.
--
-- Each item row is locked before it is read, so documents finalised at the same time queue
-- on the row and every decrement sees the one before it. Items that cannot be written off
-- (record missing or not visible, stock block unreadable) come back with "found" false or an
-- "error", so the caller can name them instead of reporting success.

CREATE OR REPLACE FUNCTION public.records_write_off_stock(p_items jsonb)
RETURNS jsonb
LANGUAGE plpgsql
VOLATILE
SECURITY INVOKER
SET search_path = ''
AS $$
DECLARE
  v_item jsonb;
  v_id bigint;
  v_qty numeric;
  v_ids bigint[] := '{}';
  v_requested numeric[] := '{}';
  v_pos integer;
  v_row record;
  v_available numeric;
  v_written numeric;
  v_name text;
  v_first jsonb;
  v_result jsonb := '[]'::jsonb;
  v_entry jsonb;
  v_done jsonb := '{}'::jsonb;
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '28000', MESSAGE = 'Usuário não autenticado.';
  END IF;
  IF p_items IS NULL OR jsonb_typeof(p_items) <> 'array' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Lista de itens inválida.';
  END IF;

  -- Sum the quantities per item, keeping the order in which each id is first met.
  FOR v_item IN SELECT e FROM jsonb_array_elements(p_items) AS t(e) LOOP
    IF jsonb_typeof(v_item) <> 'object'
       OR jsonb_typeof(v_item -> 'instanceId') IS DISTINCT FROM 'number'
       OR jsonb_typeof(v_item -> 'quantity') IS DISTINCT FROM 'number' THEN
      CONTINUE;
    END IF;
    v_id := trunc((v_item ->> 'instanceId')::numeric)::bigint;
    v_qty := (v_item ->> 'quantity')::numeric;
    IF v_qty <= 0 THEN
      CONTINUE;
    END IF;
    v_pos := array_position(v_ids, v_id);
    IF v_pos IS NULL THEN
      v_ids := v_ids || v_id;
      v_requested := v_requested || v_qty;
    ELSE
      v_requested[v_pos] := v_requested[v_pos] + v_qty;
    END IF;
  END LOOP;

  IF cardinality(v_ids) = 0 THEN
    RETURN '[]'::jsonb;
  END IF;

  -- Lock in id order so two write-offs sharing items never deadlock.
  FOR v_row IN
    SELECT i.id, i.workspace_id, i.stock_info, i.field_values
    FROM public.entity_instances i
    WHERE i.id = ANY (v_ids)
    ORDER BY i.id
    FOR UPDATE
  LOOP
    v_pos := array_position(v_ids, v_row.id);
    IF NOT private.is_member(v_row.workspace_id) THEN
      v_entry := jsonb_build_object('instanceId', v_row.id, 'found', false);
    ELSIF v_row.stock_info IS NOT NULL AND jsonb_typeof(v_row.stock_info) <> 'object' THEN
      v_entry := jsonb_build_object('instanceId', v_row.id, 'found', true,
                                    'error', 'Estoque do item ilegível.');
    ELSIF v_row.stock_info IS NOT NULL AND v_row.stock_info ? 'quantityAvailable'
          AND jsonb_typeof(v_row.stock_info -> 'quantityAvailable') NOT IN ('number', 'null') THEN
      v_entry := jsonb_build_object('instanceId', v_row.id, 'found', true,
                                    'error', 'Quantidade em estoque ilegível.');
    ELSE
      v_available := coalesce((v_row.stock_info ->> 'quantityAvailable')::numeric, 0);
      v_written := greatest(least(v_available, v_requested[v_pos]), 0);
      UPDATE public.entity_instances
         SET stock_info = jsonb_set(coalesce(stock_info, '{}'::jsonb), '{quantityAvailable}',
                                    to_jsonb(v_available - v_written), true)
       WHERE id = v_row.id;

      v_name := NULL;
      IF jsonb_typeof(v_row.field_values) = 'array' AND jsonb_array_length(v_row.field_values) > 0 THEN
        v_first := v_row.field_values -> 0;
        v_name := CASE jsonb_typeof(v_first)
                    WHEN 'string' THEN v_first #>> '{}'
                    WHEN 'null' THEN ''
                    ELSE v_first::text
                  END;
      END IF;
      IF v_name IS NULL OR v_name = '' THEN
        v_name := 'Item #' || v_row.id;
      END IF;
      v_entry := jsonb_build_object('instanceId', v_row.id, 'found', true, 'itemName', v_name,
                                    'requested', v_requested[v_pos], 'writtenOff', v_written,
                                    'quantityAvailable', v_available - v_written);
    END IF;
    v_done := v_done || jsonb_build_object(v_row.id::text, v_entry);
  END LOOP;

  -- Answer in the order the items were first met; ids no row answered are not found.
  FOR v_pos IN 1 .. cardinality(v_ids) LOOP
    v_entry := v_done -> (v_ids[v_pos]::text);
    IF v_entry IS NULL THEN
      v_entry := jsonb_build_object('instanceId', v_ids[v_pos], 'found', false);
    END IF;
    v_result := v_result || jsonb_build_array(v_entry);
  END LOOP;
  RETURN v_result;
END;
$$;

REVOKE ALL ON FUNCTION public.records_write_off_stock(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.records_write_off_stock(jsonb) TO authenticated, service_role;
