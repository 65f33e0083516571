-- Writing off an item whose stock has no quantity yet set its whole stock to NULL (the
-- new quantity was NULL, and jsonb_set with a NULL value gives NULL), losing its unit and
-- the rest. Such an item has nothing to take: its row is left as it is.
CREATE OR REPLACE FUNCTION public.write_off_stock(p_items jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  items jsonb;
  result jsonb;
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(p_items) IS DISTINCT FROM 'array' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Lista de itens inválida.';
  END IF;
  WITH wanted AS (
    SELECT (e ->> 'instanceId')::bigint AS id, sum(private.jsonb_number(e -> 'quantity')) AS requested,
           min(ord) AS first_seen
    FROM jsonb_array_elements(p_items) WITH ORDINALITY AS t (e, ord)
    WHERE jsonb_typeof(e -> 'instanceId') = 'number' AND private.jsonb_number(e -> 'quantity') > 0
    GROUP BY 1)
  SELECT coalesce(jsonb_agg(jsonb_build_object('id', id, 'requested', requested) ORDER BY first_seen), '[]')
  INTO items FROM wanted;
  -- Lock in id order so concurrent write-offs of overlapping items cannot deadlock.
  PERFORM 1 FROM public.entity_instances i
  WHERE i.id IN (SELECT (x ->> 'id')::bigint FROM jsonb_array_elements(items) AS x)
  ORDER BY i.id FOR UPDATE;
  -- Ids are distinct here, so each item reads its row as it was before any of the updates,
  -- as the loop this replaces did.
  WITH wanted AS (
    SELECT (x ->> 'id')::bigint AS id, (x ->> 'requested')::numeric AS requested, ord
    FROM jsonb_array_elements(items) WITH ORDINALITY AS t (x, ord)),
  cur AS (
    SELECT w.id, w.requested, w.ord, i.id IS NOT NULL AS found, i.field_values,
           private.jsonb_number(i.stock_info -> 'quantityAvailable') AS available,
           greatest(least(private.jsonb_number(i.stock_info -> 'quantityAvailable'), w.requested), 0) AS taken
    FROM wanted w LEFT JOIN public.entity_instances i ON i.id = w.id),
  updated AS (
    UPDATE public.entity_instances i
    SET stock_info = jsonb_set(coalesce(i.stock_info, '{}'), '{quantityAvailable}', to_jsonb(c.available - c.taken))
    FROM cur c
    WHERE c.found AND c.available IS NOT NULL AND i.id = c.id
    RETURNING i.id)
  SELECT coalesce(jsonb_agg(
    CASE WHEN c.found THEN jsonb_build_object(
      'instanceId', c.id,
      'itemName', CASE WHEN jsonb_typeof(c.field_values) = 'array' AND jsonb_array_length(c.field_values) > 0
                       THEN coalesce(c.field_values ->> 0, '') ELSE 'Item #' || c.id END,
      'requested', c.requested, 'writtenOff', c.taken, 'found', true)
    ELSE jsonb_build_object('instanceId', c.id, 'itemName', NULL, 'requested', c.requested, 'writtenOff', 0,
                            'found', false)
    END ORDER BY c.ord), '[]')
  INTO result FROM cur c;
  RETURN result;
END
$$;
