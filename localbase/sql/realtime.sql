-- The change feed of localbase's realtime server. Every table of the publication
-- supabase_realtime gets a row trigger that notifies "localbase_realtime" (delivered at
-- commit, in commit order) with the change as JSON; a change too large for a notification
-- is parked in localbase.realtime_outbox and the notification carries its key.
-- Run as the cluster superuser after the migrations (the server applies it at start-up);
-- safe to run again.

CREATE SCHEMA IF NOT EXISTS localbase;
REVOKE ALL ON SCHEMA localbase FROM PUBLIC;

CREATE TABLE IF NOT EXISTS localbase.realtime_outbox (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  payload text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- TG_ARGV holds the replica-identity columns (the primary key). The whole old row travels
-- too, so the server can match filters on deletions; it hands clients the key only.
CREATE OR REPLACE FUNCTION localbase.realtime_notify() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  payload text;
  ref bigint;
BEGIN
  payload := jsonb_build_object(
    'schema', TG_TABLE_SCHEMA,
    'table', TG_TABLE_NAME,
    'type', TG_OP,
    'commit_timestamp', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    'key', to_jsonb(TG_ARGV),
    'record', CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE to_jsonb(NEW) END,
    'old_record', CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE to_jsonb(OLD) END)::text;
  IF octet_length(payload) > 7900 THEN
    INSERT INTO localbase.realtime_outbox (payload) VALUES (payload) RETURNING id INTO ref;
    payload := jsonb_build_object('ref', ref)::text;
  END IF;
  PERFORM pg_notify('localbase_realtime', payload);
  RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION localbase.realtime_notify() FROM PUBLIC;

-- Puts the trigger on every published table (again when its key changed) and takes it off
-- the tables that left the publication.
CREATE OR REPLACE FUNCTION localbase.realtime_sync() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  t record;
  key_args text;
  wanted text;
BEGIN
  FOR t IN
    SELECT c.oid, n.nspname, c.relname, tg.oid AS trigger_oid,
           pg_get_triggerdef(tg.oid) AS current_def,
           (p.relid IS NOT NULL) AS published
    FROM pg_class c
    JOIN pg_namespace n ON n.oid = c.relnamespace
    LEFT JOIN pg_trigger tg ON tg.tgrelid = c.oid AND tg.tgname = 'localbase_realtime'
    LEFT JOIN (SELECT (quote_ident(schemaname) || '.' || quote_ident(tablename))::regclass AS relid
               FROM pg_publication_tables WHERE pubname = 'supabase_realtime') p ON p.relid = c.oid
    WHERE c.relkind = 'r' AND (tg.oid IS NOT NULL OR p.relid IS NOT NULL)
  LOOP
    IF NOT t.published THEN
      EXECUTE format('DROP TRIGGER localbase_realtime ON %I.%I', t.nspname, t.relname);
      CONTINUE;
    END IF;
    SELECT coalesce(string_agg(quote_literal(a.attname), ', ' ORDER BY k.ord), '')
      INTO key_args
      FROM pg_index i
      CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
      WHERE i.indrelid = t.oid AND i.indisprimary;
    wanted := format('CREATE TRIGGER localbase_realtime AFTER INSERT OR DELETE OR UPDATE ON %I.%I '
                     'FOR EACH ROW EXECUTE FUNCTION localbase.realtime_notify(%s)',
                     t.nspname, t.relname, key_args);
    IF t.trigger_oid IS NOT NULL THEN
      CONTINUE WHEN replace(t.current_def, ' ', '') = replace(wanted, ' ', '');
      EXECUTE format('DROP TRIGGER localbase_realtime ON %I.%I', t.nspname, t.relname);
    END IF;
    EXECUTE wanted;
  END LOOP;
END
$$;

REVOKE ALL ON FUNCTION localbase.realtime_sync() FROM PUBLIC;

-- The condition under which role `who` may see a row of `rel`, as SQL over the table's
-- columns (NULL: never). The server evaluates it as the subscriber on the row image a change
-- carries, not on the table: by the time it checks, the row may have changed again or be
-- gone, and the event must still reach whoever could see it when it was written. Rendered
-- with an empty search_path, so every name in it is qualified.
CREATE OR REPLACE FUNCTION localbase.realtime_predicate(rel regclass, who name) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = '' AS $$
DECLARE
  c record;
  permissive text;
  restrictive text;
BEGIN
  IF NOT has_table_privilege(who, rel, 'SELECT') THEN
    RETURN NULL;
  END IF;
  SELECT cl.relrowsecurity, cl.relforcerowsecurity, pg_has_role(who, cl.relowner, 'USAGE') AS owns,
         (SELECT r.rolbypassrls FROM pg_catalog.pg_roles r WHERE r.rolname = who) AS bypass
    INTO c FROM pg_catalog.pg_class cl WHERE cl.oid = rel;
  IF NOT c.relrowsecurity OR c.bypass OR (c.owns AND NOT c.relforcerowsecurity) THEN
    RETURN 'true';
  END IF;
  SELECT string_agg(format('(%s)', coalesce(pg_get_expr(p.polqual, p.polrelid), 'true')), ' OR ' ORDER BY p.polname)
           FILTER (WHERE p.polpermissive),
         string_agg(format('(%s)', coalesce(pg_get_expr(p.polqual, p.polrelid), 'true')), ' AND ' ORDER BY p.polname)
           FILTER (WHERE NOT p.polpermissive)
    INTO permissive, restrictive
    FROM pg_catalog.pg_policy p
   WHERE p.polrelid = rel AND p.polcmd IN ('r', '*')
     AND (0::oid = ANY (p.polroles)
          OR EXISTS (SELECT 1 FROM unnest(p.polroles) AS r(oid) WHERE pg_has_role(who, r.oid, 'USAGE')));
  IF permissive IS NULL THEN
    RETURN NULL; -- no policy lets this role read the table
  END IF;
  RETURN format('(%s) AND %s', permissive, coalesce(restrictive, 'true'));
END
$$;
REVOKE ALL ON FUNCTION localbase.realtime_predicate(regclass, name) FROM PUBLIC;

-- Which of a change's subscribers may see its row, in one call: the i-th claims set is
-- checked as role roles[i] with those claims, by the statement checks[check_of[i]] (from
-- realtime_predicate, over the row image as $1). Each check is a statement of its own, so
-- nothing one of them evaluates (a subquery on auth.uid(), a cached result) carries over to
-- the next. The statements stay prepared in the session ("lbrt_" and their md5): a plan
-- made for a role serves every subscriber of that role; `stale` names checks no longer in
-- use, to let go. A check that fails (no privilege on a table its condition reads, an error
-- in a policy) means "not visible". Runs as the caller (the API login), which must be able
-- to take each role.
CREATE OR REPLACE FUNCTION localbase.realtime_visible_to(row_image jsonb, checks text[], check_of int[],
                                                         roles text[], claims text[], stale text[])
RETURNS boolean[]
LANGUAGE plpgsql AS $$
DECLARE
  was_role text := current_setting('role');
  was_claims text := current_setting('request.jwt.claims', true);
  was_path text := current_setting('search_path');
  image text := quote_literal(row_image::text);
  names text[] := '{}';
  ready boolean[] := '{}';
  seen boolean;
  out boolean[] := '{}';
BEGIN
  FOR k IN 1 .. coalesce(array_length(stale, 1), 0) LOOP
    BEGIN
      EXECUTE format('DEALLOCATE %I', 'lbrt_' || md5(stale[k]));
    EXCEPTION WHEN invalid_sql_statement_name THEN
      NULL;
    END;
  END LOOP;
  FOR k IN 1 .. coalesce(array_length(checks, 1), 0) LOOP
    names := names || ('lbrt_' || md5(checks[k]));
    ready := ready || false;
  END LOOP;
  FOR i IN 1 .. coalesce(array_length(claims, 1), 0) LOOP
    seen := false;
    BEGIN
      PERFORM set_config('role', roles[i], true), set_config('request.jwt.claims', claims[i], true),
              set_config('search_path', 'public, extensions', true);
      -- Prepared as the role, as its names resolve for it (schema usage).
      IF NOT ready[check_of[i]] THEN
        BEGIN
          EXECUTE format('PREPARE %I(jsonb) AS %s', names[check_of[i]], checks[check_of[i]]);
        EXCEPTION WHEN duplicate_prepared_statement THEN
          NULL;
        END;
        ready[check_of[i]] := true;
      END IF;
      EXECUTE format('EXECUTE %I(%s)', names[check_of[i]], image) INTO seen;
    EXCEPTION WHEN OTHERS THEN
      seen := false;
    END;
    out := out || coalesce(seen, false);
  END LOOP;
  PERFORM set_config('role', was_role, true), set_config('request.jwt.claims', coalesce(was_claims, ''), true),
          set_config('search_path', was_path, true);
  RETURN out;
END
$$;
REVOKE ALL ON FUNCTION localbase.realtime_visible_to(jsonb, text[], int[], text[], text[], text[]) FROM PUBLIC;
-- The server grants it to its API login (LOCALBASE_REST_USER) when it applies this script.
DROP FUNCTION IF EXISTS localbase.realtime_visible(regclass, jsonb);

CREATE OR REPLACE FUNCTION localbase.realtime_sync_on_ddl() RETURNS event_trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM localbase.realtime_sync();
END
$$;

DROP EVENT TRIGGER IF EXISTS localbase_realtime_publication;
CREATE EVENT TRIGGER localbase_realtime_publication ON ddl_command_end
  WHEN TAG IN ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'ALTER TABLE')
  EXECUTE FUNCTION localbase.realtime_sync_on_ddl();

SELECT localbase.realtime_sync();
