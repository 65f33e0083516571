-- Remote procedures: document numbering, joining and deleting workspaces, deleting an
-- account, onboarding state, default categories, and atomic forms of multi-step writes.
-- Each call is one transaction; INVOKER ones see only what row-level security shows.

CREATE FUNCTION private.require_uid() RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = '' AS $$
DECLARE
  uid uuid := auth.uid();
BEGIN
  IF uid IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '28000', MESSAGE = 'Usuário não autenticado.';
  END IF;
  RETURN uid;
END
$$;

CREATE FUNCTION private.require_member(ws text) RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = '' AS $$
DECLARE
  uid uuid := private.require_uid();
BEGIN
  IF NOT private.is_member(ws) THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = 'Acesso negado ao workspace.';
  END IF;
  RETURN uid;
END
$$;

-- A number read from a JSON value the way the application writes it (number or decimal
-- text, comma allowed); anything else is 0.
CREATE FUNCTION private.jsonb_number(v jsonb) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  IF v IS NULL THEN
    RETURN 0;
  ELSIF jsonb_typeof(v) = 'number' THEN
    RETURN (v #>> '{}')::numeric;
  ELSIF jsonb_typeof(v) = 'string' THEN
    BEGIN
      RETURN replace(btrim(v #>> '{}'), ',', '.')::numeric;
    EXCEPTION WHEN others THEN
      RETURN 0;
    END;
  END IF;
  RETURN 0;
END
$$;

-- The object name inside company-logos that a public logo address points at.
CREATE FUNCTION private.logo_object_name(url text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = '' AS $$
  SELECT CASE WHEN strpos(url, '/object/public/company-logos/') > 0 THEN
    nullif(split_part(substr(url, strpos(url, '/object/public/company-logos/')
                                  + length('/object/public/company-logos/')), '?', 1), '')
  END
$$;

-- Lets `uid` remove a workspace's files once its rows are gone (see storage policies).
CREATE FUNCTION private.grant_workspace_purge(ws text, uid uuid) RETURNS void
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
  DELETE FROM private.storage_purge_grants WHERE expires_at <= now();
  INSERT INTO private.storage_purge_grants (bucket_id, path, granted_to)
  SELECT 'record-images', ws || '/', uid
  UNION
  SELECT 'company-logos', n, uid FROM (
    SELECT private.logo_object_name(w.logo_url) AS n FROM public.workspaces w WHERE w.id = ws
    UNION
    SELECT private.logo_object_name(c.logo_url) FROM public.company_profiles c WHERE c.workspace_id = ws
  ) names WHERE n IS NOT NULL;
$$;

-- Value slots of a record type: non-stockable fields in ascending id order.
CREATE FUNCTION private.field_slots(p_entity_id bigint)
RETURNS TABLE (field_id bigint, slot integer, stockable boolean)
LANGUAGE sql STABLE SET search_path = '' AS $$
  WITH f AS (
    SELECT f.id,
           (f.type = 'relacionamento' AND f.selection_type = 'multipla'
            AND coalesce(r.has_stock, false)) AS stockable
    FROM public.custom_fields f
    LEFT JOIN public.custom_entities r ON r.id = f.referenced_entity_id
    WHERE f.entity_id = p_entity_id
  )
  SELECT f.id,
         CASE WHEN f.stockable THEN NULL
              ELSE (row_number() OVER (PARTITION BY f.stockable ORDER BY f.id) - 1)::integer END,
         f.stockable
  FROM f
$$;

-- The stored text of a selection slot after renaming (p_new) or removing (p_new null) the
-- option p_old; null when the record does not hold it.
CREATE FUNCTION private.rewrite_option(stored text, p_old text, p_new text, multiple boolean)
RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
DECLARE
  arr jsonb;
BEGIN
  IF stored IS NULL OR stored = '' THEN
    RETURN NULL;
  END IF;
  IF NOT multiple THEN
    IF stored = p_old THEN
      RETURN coalesce(p_new, '');
    END IF;
    RETURN NULL;
  END IF;
  BEGIN
    arr := stored::jsonb;
  EXCEPTION WHEN others THEN
    RETURN NULL;
  END;
  IF jsonb_typeof(arr) <> 'array' THEN
    arr := '[]';
  END IF;
  IF NOT arr @> jsonb_build_array(p_old) THEN
    RETURN NULL;
  END IF;
  RETURN '[' || coalesce((
    SELECT string_agg(CASE WHEN e = to_jsonb(p_old) THEN to_jsonb(p_new)::text ELSE e::text END, ',' ORDER BY i)
    FROM jsonb_array_elements(arr) WITH ORDINALITY AS t (e, i)
    WHERE p_new IS NOT NULL OR e <> to_jsonb(p_old)), '') || ']';
END
$$;

-- ---------------------------------------------------------------------------------------
-- Called by the application
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION public.allocate_document_number(p_template_id bigint) RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  n integer;
BEGIN
  PERFORM private.require_uid();
  UPDATE public.custom_entities SET next_document_number = next_document_number + 1
  WHERE id = p_template_id
  RETURNING next_document_number - 1 INTO n;
  IF n IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  RETURN n;
END
$$;

CREATE FUNCTION public.allocate_shared_document_number(p_template_ids bigint[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  ids bigint[];
  n_found integer;
  n_workspaces integer;
  n integer;
BEGIN
  PERFORM private.require_uid();
  SELECT array_agg(DISTINCT i ORDER BY i) INTO ids FROM unnest(p_template_ids) AS i WHERE i IS NOT NULL;
  IF ids IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Nenhum tipo de registro informado.';
  END IF;
  PERFORM 1 FROM public.custom_entities WHERE id = ANY (ids) ORDER BY id FOR UPDATE;
  SELECT count(*), count(DISTINCT workspace_id), max(next_document_number)
  INTO n_found, n_workspaces, n
  FROM public.custom_entities WHERE id = ANY (ids);
  IF n_found < cardinality(ids) THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  IF n_workspaces > 1 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Tipos de workspaces diferentes.';
  END IF;
  UPDATE public.custom_entities SET next_document_number = n + 1 WHERE id = ANY (ids);
  RETURN n;
END
$$;

CREATE FUNCTION public.join_workspace_by_code(p_code text) RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  uid uuid := private.require_uid();
  inv public.workspace_invites%ROWTYPE;
BEGIN
  SELECT * INTO inv FROM public.workspace_invites
  WHERE code = upper(btrim(p_code)) FOR UPDATE;
  IF NOT FOUND OR inv.used_by IS NOT NULL OR inv.expires_at <= now() THEN
    RAISE EXCEPTION USING ERRCODE = 'P0001', MESSAGE = 'Código de convite inválido ou expirado.';
  END IF;
  IF EXISTS (SELECT 1 FROM public.workspace_members m
             WHERE m.workspace_id = inv.workspace_id AND m.profile_id = uid) THEN
    RETURN inv.workspace_id;
  END IF;
  -- Joins of one workspace queue here, so the limit holds under concurrency.
  PERFORM 1 FROM public.workspaces w WHERE w.id = inv.workspace_id FOR UPDATE;
  IF private.member_count(inv.workspace_id) >= 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002',
      MESSAGE = 'Este workspace atingiu o limite máximo de 5 membros.';
  END IF;
  INSERT INTO private.profiles (id, email)
  SELECT u.id, u.email FROM auth.users u WHERE u.id = uid
  ON CONFLICT (id) DO NOTHING;
  INSERT INTO public.workspace_members (workspace_id, profile_id, role)
  VALUES (inv.workspace_id, uid, 'employee');
  UPDATE public.workspace_invites SET used_by = uid, used_at = now() WHERE id = inv.id;
  RETURN inv.workspace_id;
END
$$;

CREATE FUNCTION public.delete_workspace(p_workspace_id text) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  uid uuid := private.require_uid();
  owner uuid;
BEGIN
  SELECT w.owner_id INTO owner FROM public.workspaces w WHERE w.id = p_workspace_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Workspace não encontrado.';
  END IF;
  IF owner IS DISTINCT FROM uid THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = 'Apenas o dono pode excluir o workspace.';
  END IF;
  PERFORM private.grant_workspace_purge(p_workspace_id, uid);
  DELETE FROM public.workspaces WHERE id = p_workspace_id;
END
$$;

CREATE FUNCTION public.delete_account() RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  uid uuid := private.require_uid();
  ws text;
BEGIN
  FOR ws IN SELECT w.id FROM public.workspaces w WHERE w.owner_id = uid ORDER BY w.id FOR UPDATE LOOP
    PERFORM private.grant_workspace_purge(ws, uid);
    DELETE FROM public.workspaces WHERE id = ws;
  END LOOP;
  -- What other workspaces keep no longer names the person.
  UPDATE public.transaction_history SET changed_by = 'Usuário removido' WHERE changed_by_id = uid;
  UPDATE public.entity_notes SET author_name = NULL WHERE created_by = uid;
  DELETE FROM public.workspace_members WHERE profile_id = uid;
  DELETE FROM auth.users WHERE id = uid;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Conta não encontrada.';
  END IF;
END
$$;

CREATE FUNCTION public.onboarding_status(p_workspace_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  st private.workspace_state%ROWTYPE;
BEGIN
  PERFORM private.require_member(p_workspace_id);
  SELECT * INTO st FROM private.workspace_state s WHERE s.workspace_id = p_workspace_id;
  RETURN jsonb_build_object(
    'company_logo',
      EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = p_workspace_id AND coalesce(w.logo_url, '') <> '')
      OR EXISTS (SELECT 1 FROM public.company_profiles c
                 WHERE c.workspace_id = p_workspace_id AND coalesce(c.logo_url, '') <> ''),
    'company_profile',
      EXISTS (SELECT 1 FROM public.company_profiles c WHERE c.workspace_id = p_workspace_id),
    'first_client',
      EXISTS (SELECT 1 FROM public.entity_instances i
              JOIN public.custom_entities e ON e.id = i.template_id
              WHERE i.workspace_id = p_workspace_id AND e.system_code = 'CLIENTE_PADRAO'),
    'first_record',
      EXISTS (SELECT 1 FROM public.entity_instances i
              JOIN public.custom_entities e ON e.id = i.template_id
              WHERE i.workspace_id = p_workspace_id AND e.template_type = 'entidade'
                AND e.system_code IS DISTINCT FROM 'CLIENTE_PADRAO'),
    'first_document',
      EXISTS (SELECT 1 FROM public.entity_instances i
              JOIN public.custom_entities e ON e.id = i.template_id
              WHERE i.workspace_id = p_workspace_id AND e.template_type = 'documento'),
    'first_transaction',
      EXISTS (SELECT 1 FROM public.financial_transactions t WHERE t.workspace_id = p_workspace_id),
    'invite_team',
      private.member_count(p_workspace_id) >= 2
      OR EXISTS (SELECT 1 FROM public.workspace_invites v WHERE v.workspace_id = p_workspace_id),
    'explore_help', false,
    'manual_completed', to_jsonb(coalesce(st.manual_completed, '{}')),
    'dismissed_tasks', to_jsonb(coalesce(st.dismissed_tasks, '{}')),
    'checklist_dismissed', coalesce(st.checklist_dismissed, false));
END
$$;

CREATE FUNCTION private.require_task_key(p_key text) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = '' AS $$
BEGIN
  IF p_key IS NULL OR p_key NOT IN ('company_logo', 'company_profile', 'first_client', 'first_record',
                                    'first_document', 'first_transaction', 'invite_team', 'explore_help') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Tarefa de onboarding desconhecida.';
  END IF;
END
$$;

CREATE FUNCTION public.onboarding_set_manual(p_workspace_id text, p_key text, p_done boolean) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  PERFORM private.require_member(p_workspace_id);
  PERFORM private.require_task_key(p_key);
  INSERT INTO private.workspace_state AS s (workspace_id, manual_completed)
  VALUES (p_workspace_id, CASE WHEN p_done THEN ARRAY[p_key] ELSE '{}' END)
  ON CONFLICT (workspace_id) DO UPDATE SET manual_completed =
    CASE WHEN p_done THEN
      CASE WHEN p_key = ANY (s.manual_completed) THEN s.manual_completed ELSE s.manual_completed || p_key END
    ELSE array_remove(s.manual_completed, p_key) END;
END
$$;

CREATE FUNCTION public.onboarding_dismiss_task(p_workspace_id text, p_key text, p_dismissed boolean DEFAULT true)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  PERFORM private.require_member(p_workspace_id);
  PERFORM private.require_task_key(p_key);
  INSERT INTO private.workspace_state AS s (workspace_id, dismissed_tasks)
  VALUES (p_workspace_id, CASE WHEN p_dismissed THEN ARRAY[p_key] ELSE '{}' END)
  ON CONFLICT (workspace_id) DO UPDATE SET dismissed_tasks =
    CASE WHEN p_dismissed THEN
      CASE WHEN p_key = ANY (s.dismissed_tasks) THEN s.dismissed_tasks ELSE s.dismissed_tasks || p_key END
    ELSE array_remove(s.dismissed_tasks, p_key) END;
END
$$;

CREATE FUNCTION public.onboarding_set_checklist_dismissed(p_workspace_id text, p_value boolean DEFAULT true)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  PERFORM private.require_member(p_workspace_id);
  INSERT INTO private.workspace_state AS s (workspace_id, checklist_dismissed)
  VALUES (p_workspace_id, coalesce(p_value, true))
  ON CONFLICT (workspace_id) DO UPDATE SET checklist_dismissed = coalesce(p_value, true);
END
$$;

CREATE FUNCTION public.seed_default_financial_categories(p_workspace_id text) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  seeded timestamptz;
BEGIN
  PERFORM private.require_member(p_workspace_id);
  INSERT INTO private.workspace_state (workspace_id) VALUES (p_workspace_id)
  ON CONFLICT (workspace_id) DO NOTHING;
  -- Concurrent first calls queue on the state row: the defaults go in once.
  SELECT s.financial_categories_seeded_at INTO seeded
  FROM private.workspace_state s WHERE s.workspace_id = p_workspace_id FOR UPDATE;
  IF seeded IS NOT NULL THEN
    RETURN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.financial_categories c WHERE c.workspace_id = p_workspace_id) THEN
    INSERT INTO public.financial_categories (workspace_id, name, type, color, icon)
    SELECT p_workspace_id, d.name, d.type, d.color, d.icon
    FROM (VALUES
      (1, 'Vendas', 'income', '#4CAF50', 'trending_up'),
      (2, 'Serviços', 'income', '#2196F3', 'work_outline'),
      (3, 'Outras receitas', 'income', '#009688', 'attach_money'),
      (4, 'Fornecedores', 'expense', '#FF9800', 'shopping_cart_outlined'),
      (5, 'Salários', 'expense', '#9C27B0', 'people_outline'),
      (6, 'Aluguel', 'expense', '#795548', 'home_outlined'),
      (7, 'Marketing', 'expense', '#E91E63', 'campaign_outlined'),
      (8, 'Impostos', 'expense', '#F44336', 'account_balance_outlined'),
      (9, 'Outras despesas', 'expense', '#607D8B', 'more_horiz')
    ) AS d (ord, name, type, color, icon)
    ORDER BY d.ord;
  END IF;
  UPDATE private.workspace_state SET financial_categories_seeded_at = now()
  WHERE workspace_id = p_workspace_id;
END
$$;

-- ---------------------------------------------------------------------------------------
-- Atomic forms of multi-step writes (row-level security confines them)
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION public.write_off_stock(p_items jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  items jsonb;
  item record;
  rec record;
  available numeric;
  taken numeric;
  result jsonb := '[]';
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
  FOR item IN SELECT (x ->> 'id')::bigint AS id, (x ->> 'requested')::numeric AS requested
              FROM jsonb_array_elements(items) WITH ORDINALITY AS t (x, ord) ORDER BY ord LOOP
    SELECT i.id, i.stock_info, i.field_values INTO rec FROM public.entity_instances i WHERE i.id = item.id;
    IF NOT FOUND THEN
      result := result || jsonb_build_array(jsonb_build_object('instanceId', item.id, 'itemName', NULL,
        'requested', item.requested, 'writtenOff', 0, 'found', false));
      CONTINUE;
    END IF;
    available := private.jsonb_number(rec.stock_info -> 'quantityAvailable');
    taken := greatest(least(available, item.requested), 0);
    UPDATE public.entity_instances
    SET stock_info = jsonb_set(coalesce(stock_info, '{}'), '{quantityAvailable}', to_jsonb(available - taken))
    WHERE id = item.id;
    result := result || jsonb_build_array(jsonb_build_object(
      'instanceId', item.id,
      'itemName', CASE WHEN jsonb_typeof(rec.field_values) = 'array' AND jsonb_array_length(rec.field_values) > 0
                       THEN coalesce(rec.field_values ->> 0, '') ELSE 'Item #' || item.id END,
      'requested', item.requested, 'writtenOff', taken, 'found', true));
  END LOOP;
  RETURN result;
END
$$;

CREATE FUNCTION public.record_stock_movement(p_instance_id bigint, p_kind text, p_quantity numeric,
  p_unit_cost numeric DEFAULT NULL, p_note text DEFAULT NULL, p_expense_account_id bigint DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  rec record;
  strategy text;
  q0 numeric;
  c0 numeric;
  q1 numeric;
  c1 numeric;
  u numeric := coalesce(p_unit_cost, 0);
  entry_id bigint;
  tx_id bigint;
  today date := (now() AT TIME ZONE 'America/Sao_Paulo')::date;
BEGIN
  PERFORM private.require_uid();
  IF p_kind IS NULL OR p_kind NOT IN ('entrada', 'saida') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Tipo de movimentação inválido.';
  END IF;
  IF p_quantity IS NULL OR p_quantity <= 0 OR u < 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Quantidade ou custo inválido.';
  END IF;
  SELECT i.id, i.workspace_id, i.stock_info, i.field_values INTO rec
  FROM public.entity_instances i WHERE i.id = p_instance_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Registro não encontrado.';
  END IF;
  SELECT coalesce(w.acquisition_cost_strategy, 'weighted_average') INTO strategy
  FROM public.workspaces w WHERE w.id = rec.workspace_id;
  q0 := private.jsonb_number(rec.stock_info -> 'quantityAvailable');
  c0 := private.jsonb_number(rec.stock_info -> 'acquisitionCost');
  q1 := CASE WHEN p_kind = 'entrada' THEN q0 + p_quantity ELSE q0 - p_quantity END;
  IF q1 < 0 THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Estoque insuficiente.';
  END IF;
  c1 := c0;
  IF p_kind = 'entrada' AND u > 0 THEN
    c1 := CASE strategy
      WHEN 'last_price' THEN u
      WHEN 'manual' THEN c0
      ELSE CASE WHEN q0 + p_quantity > 0 THEN (q0 * c0 + p_quantity * u) / (q0 + p_quantity) ELSE u END
    END;
  END IF;
  UPDATE public.entity_instances
  SET stock_info = coalesce(stock_info, '{}')
    || jsonb_build_object('quantityAvailable', q1, 'acquisitionCost', c1)
  WHERE id = rec.id;
  INSERT INTO public.stock_entries (workspace_id, instance_id, quantity_added, cost_per_unit, prev_cost,
                                    new_cost, strategy_used, note)
  VALUES (rec.workspace_id, rec.id, CASE WHEN p_kind = 'entrada' THEN p_quantity ELSE -p_quantity END,
          CASE WHEN p_kind = 'entrada' AND u > 0 THEN u END, c0,
          CASE WHEN p_kind = 'entrada' AND u > 0 THEN c1 END, strategy, nullif(btrim(p_note), ''))
  RETURNING id INTO entry_id;
  IF p_kind = 'entrada' AND p_expense_account_id IS NOT NULL AND p_quantity * u > 0 THEN
    INSERT INTO public.financial_transactions (workspace_id, type, amount, description, release_date,
                                               due_date, payment_date, is_paid, from_account_id)
    VALUES (rec.workspace_id, 'saida', p_quantity * u,
            'Compra de estoque: ' || CASE WHEN jsonb_typeof(rec.field_values) = 'array'
                                               AND jsonb_array_length(rec.field_values) > 0
                                          THEN coalesce(rec.field_values ->> 0, '')
                                          ELSE 'Item #' || rec.id END,
            today, today, today, true, p_expense_account_id)
    RETURNING id INTO tx_id;
  END IF;
  RETURN jsonb_build_object('quantityAvailable', q1, 'acquisitionCost', c1,
                            'stockEntryId', entry_id, 'transactionId', tx_id);
END
$$;

CREATE FUNCTION public.set_default_company_profile(p_profile_id text) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  ws text;
BEGIN
  PERFORM private.require_uid();
  SELECT c.workspace_id INTO ws FROM public.company_profiles c WHERE c.id = p_profile_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Cabeçalho não encontrado.';
  END IF;
  IF NOT private.is_admin(ws) THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = 'Apenas o dono ou um administrador pode fazer esta alteração.';
  END IF;
  UPDATE public.company_profiles SET is_default = false
  WHERE workspace_id = ws AND is_default AND id <> p_profile_id;
  UPDATE public.company_profiles SET is_default = true WHERE id = p_profile_id;
END
$$;

CREATE FUNCTION public.delete_custom_fields(p_entity_id bigint, p_field_ids bigint[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  slots integer[];
  rewritten integer := 0;
BEGIN
  PERFORM private.require_uid();
  PERFORM 1 FROM public.custom_entities e WHERE e.id = p_entity_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Tipo de registro não encontrado.';
  END IF;
  SELECT array_agg(s.slot) INTO slots FROM private.field_slots(p_entity_id) s
  WHERE s.field_id = ANY (p_field_ids) AND s.slot IS NOT NULL;
  DELETE FROM public.custom_fields WHERE entity_id = p_entity_id AND id = ANY (p_field_ids);
  IF slots IS NOT NULL THEN
    UPDATE public.entity_instances i
    SET field_values = (SELECT coalesce(jsonb_agg(t.e ORDER BY t.ord), '[]')
                        FROM jsonb_array_elements(i.field_values) WITH ORDINALITY AS t (e, ord)
                        WHERE (t.ord - 1)::integer <> ALL (slots))
    WHERE i.template_id = p_entity_id AND jsonb_typeof(i.field_values) = 'array'
      AND jsonb_array_length(i.field_values) > (SELECT min(x) FROM unnest(slots) AS x);
    GET DIAGNOSTICS rewritten = ROW_COUNT;
  END IF;
  RETURN rewritten;
END
$$;

CREATE FUNCTION public.change_field_option(p_field_id bigint, p_old text, p_new text, p_options jsonb DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  fld record;
  field_slot integer;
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
  UPDATE public.entity_instances i
  SET field_values = jsonb_set(i.field_values, ARRAY[field_slot::text],
        to_jsonb(private.rewrite_option(i.field_values ->> field_slot, p_old, p_new,
                                        fld.selection_type = 'multipla')))
  WHERE i.template_id = fld.entity_id AND jsonb_typeof(i.field_values) = 'array'
    AND jsonb_array_length(i.field_values) > field_slot
    AND private.rewrite_option(i.field_values ->> field_slot, p_old, p_new,
                               fld.selection_type = 'multipla') IS NOT NULL;
  GET DIAGNOSTICS rewritten = ROW_COUNT;
  RETURN rewritten;
END
$$;

CREATE FUNCTION public.delete_workflow_execution(p_execution_id bigint) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  run record;
  records bigint[];
BEGIN
  PERFORM private.require_uid();
  SELECT x.id, x.workspace_id, x.document_instance_ids INTO run
  FROM public.workflow_executions x WHERE x.id = p_execution_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Execução não encontrada.';
  END IF;
  -- Only the run's own workspace's records, whatever ids the array was given.
  SELECT array_agg(i.id) INTO records FROM public.entity_instances i
  WHERE i.id = ANY (run.document_instance_ids) AND i.workspace_id = run.workspace_id;
  IF records IS NOT NULL THEN
    DELETE FROM public.financial_transactions
    WHERE source_document_id = ANY (records) AND workspace_id = run.workspace_id;
  END IF;
  DELETE FROM public.workflow_executions WHERE id = run.id;
  IF records IS NOT NULL THEN
    DELETE FROM public.entity_instances WHERE id = ANY (records) AND workspace_id = run.workspace_id;
  END IF;
END
$$;

CREATE FUNCTION public.replace_event_attendees(p_event_id bigint, p_attendees jsonb) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
BEGIN
  PERFORM private.require_uid();
  IF p_attendees IS NOT NULL AND jsonb_typeof(p_attendees) <> 'array' THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Lista de convidados inválida.';
  END IF;
  PERFORM 1 FROM public.calendar_events e WHERE e.id = p_event_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Evento não encontrado.';
  END IF;
  DELETE FROM public.calendar_event_attendees WHERE event_id = p_event_id;
  INSERT INTO public.calendar_event_attendees (event_id, profile_id, name, email, status)
  SELECT p_event_id, a ->> 'profile_id', a ->> 'name', a ->> 'email', coalesce(a ->> 'status', 'pending')
  FROM jsonb_array_elements(coalesce(p_attendees, '[]')) WITH ORDINALITY AS t (a, ord)
  ORDER BY ord;
END
$$;

CREATE FUNCTION public.update_transaction_series(p_recurrence_id text, p_changes jsonb,
  p_from_installment integer DEFAULT NULL, p_from_due_date date DEFAULT NULL, p_date_shifts jsonb DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = '' AS $$
DECLARE
  bad text;
  changes jsonb := coalesce(p_changes, '{}');
  touched bigint[] := '{}';
  ids bigint[];
BEGIN
  PERFORM private.require_uid();
  IF jsonb_typeof(changes) <> 'object'
     OR (p_date_shifts IS NOT NULL AND jsonb_typeof(p_date_shifts) <> 'array') THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Alterações inválidas.';
  END IF;
  SELECT k INTO bad FROM jsonb_object_keys(changes) AS k
  WHERE k NOT IN ('amount', 'description', 'is_fixed', 'payment_method', 'from_account_id', 'total_installments')
  LIMIT 1;
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('Campo não pode ser alterado na série: %s.', bad);
  END IF;
  IF changes <> '{}' AND p_recurrence_id IS NOT NULL THEN
    WITH changed AS (
      UPDATE public.financial_transactions t SET
        amount = CASE WHEN changes ? 'amount' THEN (changes ->> 'amount')::numeric ELSE t.amount END,
        description = CASE WHEN changes ? 'description' THEN changes ->> 'description' ELSE t.description END,
        is_fixed = CASE WHEN changes ? 'is_fixed' THEN (changes ->> 'is_fixed')::boolean ELSE t.is_fixed END,
        payment_method = CASE WHEN changes ? 'payment_method' THEN changes ->> 'payment_method' ELSE t.payment_method END,
        from_account_id = CASE WHEN changes ? 'from_account_id' THEN (changes ->> 'from_account_id')::bigint ELSE t.from_account_id END,
        total_installments = CASE WHEN changes ? 'total_installments' THEN (changes ->> 'total_installments')::integer ELSE t.total_installments END
      WHERE t.recurrence_id = p_recurrence_id
        AND CASE WHEN coalesce(p_from_installment, 1) > 1 THEN t.current_installment >= p_from_installment
                 WHEN p_from_due_date IS NOT NULL THEN t.due_date >= p_from_due_date
                 ELSE true END
      RETURNING t.id)
    SELECT coalesce(array_agg(id), '{}') INTO touched FROM changed;
  END IF;
  IF p_date_shifts IS NOT NULL THEN
    WITH shifted AS (
      UPDATE public.financial_transactions t SET
        due_date = coalesce((s ->> 'due_date')::date, t.due_date),
        release_date = coalesce((s ->> 'release_date')::date, t.release_date)
      FROM jsonb_array_elements(p_date_shifts) AS s
      WHERE t.id = (s ->> 'id')::bigint
      RETURNING t.id)
    SELECT coalesce(array_agg(id), '{}') INTO ids FROM shifted;
    touched := touched || ids;
  END IF;
  RETURN (SELECT count(DISTINCT x)::integer FROM unnest(touched) AS x);
END
$$;

-- ---------------------------------------------------------------------------------------
-- Who may call what
-- ---------------------------------------------------------------------------------------

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC, anon, authenticated;
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA private FROM PUBLIC, anon, authenticated;

GRANT EXECUTE ON FUNCTION
  public.allocate_document_number(bigint),
  public.allocate_shared_document_number(bigint[]),
  public.join_workspace_by_code(text),
  public.delete_workspace(text),
  public.delete_account(),
  public.onboarding_status(text),
  public.onboarding_set_manual(text, text, boolean),
  public.onboarding_dismiss_task(text, text, boolean),
  public.onboarding_set_checklist_dismissed(text, boolean),
  public.seed_default_financial_categories(text),
  public.write_off_stock(jsonb),
  public.record_stock_movement(bigint, text, numeric, numeric, text, bigint),
  public.set_default_company_profile(text),
  public.delete_custom_fields(bigint, bigint[]),
  public.change_field_option(bigint, text, text, jsonb),
  public.delete_workflow_execution(bigint),
  public.replace_event_attendees(bigint, jsonb),
  public.update_transaction_series(text, jsonb, integer, date, jsonb)
TO authenticated, service_role;

-- Helpers the policies, guards and INVOKER procedures call as the user.
GRANT EXECUTE ON FUNCTION
  private.my_workspace_ids(), private.my_admin_workspace_ids(), private.is_member(text),
  private.is_admin(text), private.is_owner(text), private.member_count(text),
  private.shares_workspace(uuid), private.require_uid(), private.require_member(text),
  private.jsonb_number(jsonb), private.field_slots(bigint),
  private.rewrite_option(text, text, text, boolean), private.logo_object_name(text)
TO authenticated, service_role;
