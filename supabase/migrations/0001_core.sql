-- People and workspaces: profiles, workspaces, members, invites, document headers, fees;
-- the membership helpers every policy uses and the generic row triggers.

CREATE SCHEMA private;

-- API roles get table privileges per table below; anon gets none, and functions are
-- executable only where granted.
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON TABLES FROM anon;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON SEQUENCES FROM anon;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE TRUNCATE, REFERENCES, TRIGGER ON TABLES FROM authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE EXECUTE ON FUNCTIONS FROM anon, authenticated;
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- ---------------------------------------------------------------------------------------
-- Generic row triggers
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION private.touch_updated_at() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  NEW.updated_at := now();
  RETURN NEW;
END
$$;

-- A row never moves to another workspace; re-sending the same value is fine.
CREATE FUNCTION private.keep_workspace_id() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF NEW.workspace_id IS DISTINCT FROM OLD.workspace_id THEN
    RAISE EXCEPTION USING ERRCODE = '23514',
      MESSAGE = 'O workspace de um registro não pode ser alterado.';
  END IF;
  RETURN NEW;
END
$$;

-- Arguments: the creator column. Inserts by a signed-in caller get the caller; updates keep
-- the stored value.
CREATE FUNCTION private.force_creator() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  col text := TG_ARGV[0];
  uid uuid := auth.uid();
BEGIN
  IF TG_OP = 'INSERT' THEN
    IF uid IS NOT NULL THEN
      NEW := jsonb_populate_record(NEW, jsonb_build_object(col, uid));
    END IF;
  ELSE
    NEW := jsonb_populate_record(NEW, jsonb_build_object(col, to_jsonb(OLD) -> col));
  END IF;
  RETURN NEW;
END
$$;

-- Arguments: timestamp columns that mean "when this happened". A newly set non-null value
-- becomes the server's clock, whatever zone the client wrote.
CREATE FUNCTION private.server_clock() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  newrow jsonb := to_jsonb(NEW);
  oldrow jsonb := CASE WHEN TG_OP = 'UPDATE' THEN to_jsonb(OLD) END;
  patch jsonb := '{}';
  col text;
BEGIN
  FOREACH col IN ARRAY TG_ARGV LOOP
    IF jsonb_typeof(newrow -> col) IS DISTINCT FROM 'null' AND newrow ? col
       AND (oldrow IS NULL OR (oldrow -> col) IS DISTINCT FROM (newrow -> col)) THEN
      patch := patch || jsonb_build_object(col, now());
    END IF;
  END LOOP;
  IF patch <> '{}' THEN
    NEW := jsonb_populate_record(NEW, patch);
  END IF;
  RETURN NEW;
END
$$;

-- Arguments: pairs (column, parent table in public). A referenced row must belong to the
-- row's own workspace. Runs as owner so a row of another workspace is seen (and refused)
-- rather than looking absent.
CREATE FUNCTION private.same_workspace() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  newrow jsonb := to_jsonb(NEW);
  oldrow jsonb := CASE WHEN TG_OP = 'UPDATE' THEN to_jsonb(OLD) END;
  i integer;
  col text;
  parent_ws text;
BEGIN
  FOR i IN 0 .. TG_NARGS - 1 BY 2 LOOP
    col := TG_ARGV[i];
    CONTINUE WHEN newrow -> col IS NULL OR jsonb_typeof(newrow -> col) = 'null';
    CONTINUE WHEN oldrow IS NOT NULL AND (oldrow -> col) = (newrow -> col);
    EXECUTE format('SELECT workspace_id FROM public.%I WHERE id = $1', TG_ARGV[i + 1])
      INTO parent_ws USING (newrow ->> col)::bigint;
    -- A missing parent is the foreign key's to report.
    IF parent_ws IS NOT NULL AND parent_ws IS DISTINCT FROM NEW.workspace_id THEN
      RAISE EXCEPTION USING ERRCODE = '23514',
        MESSAGE = 'Referência a registro de outro workspace.';
    END IF;
  END LOOP;
  RETURN NEW;
END
$$;

-- Used by the migrations (executable by the owner only).
-- Row-level security "member of the row's workspace" for the listed commands.
CREATE FUNCTION private.create_member_policies(tbl text, cmds text[]) RETURNS void
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  cmd text;
  m constant text := 'workspace_id = ANY ((SELECT private.my_workspace_ids())::text[])';
BEGIN
  EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', tbl);
  FOREACH cmd IN ARRAY cmds LOOP
    EXECUTE format('CREATE POLICY %I ON public.%I FOR %s TO authenticated %s',
      tbl || '_' || lower(cmd), tbl, cmd,
      CASE cmd
        WHEN 'INSERT' THEN format('WITH CHECK (%s)', m)
        WHEN 'UPDATE' THEN format('USING (%s) WITH CHECK (%s)', m, m)
        ELSE format('USING (%s)', m)
      END);
  END LOOP;
END
$$;

-- keep_workspace_id on every table, touch_updated_at where the table has updated_at.
CREATE FUNCTION private.create_standard_triggers(tbl text) RETURNS void
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  EXECUTE format('CREATE TRIGGER keep_workspace_id BEFORE UPDATE ON public.%I '
                 'FOR EACH ROW EXECUTE FUNCTION private.keep_workspace_id()', tbl);
  IF EXISTS (SELECT 1 FROM information_schema.columns
             WHERE table_schema = 'public' AND table_name = tbl AND column_name = 'updated_at') THEN
    EXECUTE format('CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON public.%I '
                   'FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at()', tbl);
  END IF;
END
$$;

-- ---------------------------------------------------------------------------------------
-- Profiles
-- ---------------------------------------------------------------------------------------

CREATE TABLE private.profiles (
  id uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  email text NULL,
  full_name text NULL,
  avatar_url text NULL,
  enable_screen_lock boolean NOT NULL DEFAULT false,
  screen_lock_pin text NULL,
  screen_lock_timer integer NOT NULL DEFAULT 0 CHECK (screen_lock_timer >= 0),
  onboarding_completed boolean NOT NULL DEFAULT false,
  terms_accepted_version text NULL,
  terms_accepted_at timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON private.profiles
  FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at();

-- ---------------------------------------------------------------------------------------
-- Workspaces and members
-- ---------------------------------------------------------------------------------------

CREATE TABLE public.workspaces (
  id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
  owner_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id),
  name text NOT NULL,
  logo_url text NULL,
  acquisition_cost_strategy text NULL
    CHECK (acquisition_cost_strategy IN ('weighted_average', 'last_price', 'manual')),
  hourly_rate_config jsonb NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX workspaces_owner_id_idx ON public.workspaces (owner_id);

CREATE TABLE public.workspace_members (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  profile_id uuid NOT NULL,
  role text NOT NULL DEFAULT 'employee' CHECK (role IN ('owner', 'admin', 'employee')),
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT workspace_members_profile_id_fkey FOREIGN KEY (profile_id)
    REFERENCES private.profiles (id) ON DELETE CASCADE,
  CONSTRAINT workspace_members_workspace_id_profile_id_key UNIQUE (workspace_id, profile_id)
);
CREATE UNIQUE INDEX workspace_members_one_owner ON public.workspace_members (workspace_id)
  WHERE role = 'owner';
CREATE INDEX workspace_members_profile_id_idx ON public.workspace_members (profile_id);

CREATE TABLE public.workspace_invites (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  code text NOT NULL CHECK (code ~ '^[A-HJKMNP-Z2-9]{8}$'),
  created_by uuid NOT NULL DEFAULT auth.uid(),
  expires_at timestamptz NOT NULL DEFAULT now() + interval '7 days',
  used_by uuid NULL,
  used_at timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT workspace_invites_code_key UNIQUE (code)
);
CREATE INDEX workspace_invites_workspace_id_idx ON public.workspace_invites (workspace_id);

CREATE TABLE public.company_profiles (
  id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  header_name text NULL,
  company_name text NULL,
  cnpj text NULL,
  city text NULL,
  state text NULL,
  email text NULL,
  phone text NULL,
  logo_url text NULL,
  is_default boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX company_profiles_workspace_id_idx ON public.company_profiles (workspace_id);
CREATE UNIQUE INDEX company_profiles_one_default ON public.company_profiles (workspace_id)
  WHERE is_default;

CREATE TABLE public.workspace_fees (
  id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  value numeric NOT NULL CHECK (value >= 0),
  fee_type text NOT NULL DEFAULT 'percentual' CHECK (fee_type IN ('fixo', 'percentual')),
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT workspace_fees_percent_below_100 CHECK (fee_type <> 'percentual' OR value < 100)
);
CREATE INDEX workspace_fees_workspace_id_name_idx ON public.workspace_fees (workspace_id, name);

-- ---------------------------------------------------------------------------------------
-- Membership helpers (run as owner: policies on workspace_members call them too)
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION private.my_workspace_ids() RETURNS text[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT coalesce(array_agg(m.workspace_id), '{}')
  FROM public.workspace_members m WHERE m.profile_id = auth.uid()
$$;

CREATE FUNCTION private.my_admin_workspace_ids() RETURNS text[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT coalesce(array_agg(m.workspace_id), '{}')
  FROM public.workspace_members m
  WHERE m.profile_id = auth.uid() AND m.role IN ('owner', 'admin')
$$;

CREATE FUNCTION private.is_member(ws text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (SELECT 1 FROM public.workspace_members m
                 WHERE m.workspace_id = ws AND m.profile_id = auth.uid())
$$;

CREATE FUNCTION private.is_admin(ws text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (SELECT 1 FROM public.workspace_members m
                 WHERE m.workspace_id = ws AND m.profile_id = auth.uid()
                   AND m.role IN ('owner', 'admin'))
$$;

CREATE FUNCTION private.is_owner(ws text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = ws AND w.owner_id = auth.uid())
$$;

CREATE FUNCTION private.member_count(ws text) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT count(*)::integer FROM public.workspace_members m WHERE m.workspace_id = ws
$$;

CREATE FUNCTION private.shares_workspace(p uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.workspace_members mine
    JOIN public.workspace_members theirs ON theirs.workspace_id = mine.workspace_id
    WHERE mine.profile_id = auth.uid() AND theirs.profile_id = p)
$$;

-- ---------------------------------------------------------------------------------------
-- Profile rows for new users; the owner's membership for new workspaces
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION private.handle_new_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  accepted_at timestamptz;
BEGIN
  -- A malformed date in the sign-up metadata must never fail the sign-up.
  BEGIN
    accepted_at := (NEW.raw_user_meta_data ->> 'terms_accepted_at')::timestamptz;
  EXCEPTION WHEN others THEN
    accepted_at := NULL;
  END;
  INSERT INTO private.profiles (id, email, terms_accepted_version, terms_accepted_at)
  VALUES (NEW.id, NEW.email, NEW.raw_user_meta_data ->> 'terms_accepted_version', accepted_at)
  ON CONFLICT (id) DO NOTHING;
  RETURN NEW;
END
$$;

CREATE FUNCTION private.handle_user_email_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  UPDATE private.profiles SET email = NEW.email WHERE id = NEW.id;
  RETURN NEW;
END
$$;

CREATE TRIGGER on_auth_user_created AFTER INSERT ON auth.users
  FOR EACH ROW EXECUTE FUNCTION private.handle_new_user();
CREATE TRIGGER on_auth_user_email_changed AFTER UPDATE OF email ON auth.users
  FOR EACH ROW WHEN (OLD.email IS DISTINCT FROM NEW.email)
  EXECUTE FUNCTION private.handle_user_email_change();

CREATE FUNCTION private.add_owner_membership() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  -- Users created before the profile trigger existed have no profile row yet.
  INSERT INTO private.profiles (id, email)
  SELECT u.id, u.email FROM auth.users u WHERE u.id = NEW.owner_id
  ON CONFLICT (id) DO NOTHING;
  INSERT INTO public.workspace_members (workspace_id, profile_id, role)
  VALUES (NEW.id, NEW.owner_id, 'owner')
  ON CONFLICT DO NOTHING;
  RETURN NEW;
END
$$;

CREATE TRIGGER add_owner_membership AFTER INSERT ON public.workspaces
  FOR EACH ROW EXECUTE FUNCTION private.add_owner_membership();

-- ---------------------------------------------------------------------------------------
-- Role guards. Row-level security silently filters; these raise, so a refused change is
-- reported. They bind client statements only: cascades and owner-run procedures pass.
-- ---------------------------------------------------------------------------------------

CREATE FUNCTION private.admin_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  ws text;
BEGIN
  IF TG_TABLE_NAME = 'workspaces' THEN
    ws := OLD.id;
  ELSIF TG_OP = 'DELETE' THEN
    ws := OLD.workspace_id;
  ELSE
    ws := NEW.workspace_id;
  END IF;
  IF current_user = 'authenticated' AND NOT private.is_admin(ws) THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = 'Apenas o dono ou um administrador pode fazer esta alteração.';
  END IF;
  IF TG_TABLE_NAME = 'workspace_invites' AND TG_OP = 'INSERT'
     AND private.member_count(ws) >= 5 THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002',
      MESSAGE = 'Este workspace atingiu o limite máximo de 5 membros.';
  END IF;
  IF TG_OP = 'DELETE' THEN
    RETURN OLD;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER admin_guard BEFORE UPDATE ON public.workspaces
  FOR EACH ROW EXECUTE FUNCTION private.admin_guard();
CREATE TRIGGER admin_guard BEFORE INSERT OR UPDATE OR DELETE ON public.company_profiles
  FOR EACH ROW EXECUTE FUNCTION private.admin_guard();
CREATE TRIGGER admin_guard BEFORE INSERT OR UPDATE OR DELETE ON public.workspace_fees
  FOR EACH ROW EXECUTE FUNCTION private.admin_guard();
CREATE TRIGGER admin_guard BEFORE INSERT OR UPDATE OR DELETE ON public.workspace_invites
  FOR EACH ROW EXECUTE FUNCTION private.admin_guard();

-- The client re-inserts the owner row the workspace trigger already added: do nothing.
-- Runs as the caller, so it sees only memberships of the caller's workspaces.
CREATE FUNCTION private.members_skip_duplicate() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM public.workspace_members m
             WHERE m.workspace_id = NEW.workspace_id AND m.profile_id = NEW.profile_id
               AND m.role = NEW.role) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END
$$;

CREATE FUNCTION private.members_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  ws_owner uuid;
BEGIN
  IF TG_OP = 'INSERT' THEN
    IF private.member_count(NEW.workspace_id) >= 5 THEN
      RAISE EXCEPTION USING ERRCODE = 'P0002',
        MESSAGE = 'Este workspace atingiu o limite máximo de 5 membros.';
    END IF;
    IF NEW.role = 'owner' THEN
      SELECT w.owner_id INTO ws_owner FROM public.workspaces w WHERE w.id = NEW.workspace_id;
      IF ws_owner IS DISTINCT FROM NEW.profile_id THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
          MESSAGE = 'O cargo do dono não pode ser alterado.';
      END IF;
    END IF;
    RETURN NEW;
  ELSIF TG_OP = 'UPDATE' THEN
    IF NEW.workspace_id IS DISTINCT FROM OLD.workspace_id
       OR NEW.profile_id IS DISTINCT FROM OLD.profile_id THEN
      RAISE EXCEPTION USING ERRCODE = '23514',
        MESSAGE = 'O membro e o workspace de uma participação não podem ser alterados.';
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role AND (OLD.role = 'owner' OR NEW.role = 'owner') THEN
      RAISE EXCEPTION USING ERRCODE = '42501',
        MESSAGE = 'O cargo do dono não pode ser alterado.';
    END IF;
    IF current_user = 'authenticated'
       AND (NOT private.is_admin(OLD.workspace_id) OR OLD.profile_id = auth.uid()) THEN
      RAISE EXCEPTION USING ERRCODE = '42501',
        MESSAGE = 'Apenas o dono ou um administrador pode fazer esta alteração.';
    END IF;
    RETURN NEW;
  ELSE
    IF current_user = 'authenticated' THEN
      IF OLD.role = 'owner' THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
          MESSAGE = 'O dono não pode sair nem ser removido do workspace.';
      END IF;
      IF OLD.profile_id IS DISTINCT FROM auth.uid() AND NOT private.is_admin(OLD.workspace_id) THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
          MESSAGE = 'Apenas o dono ou um administrador pode fazer esta alteração.';
      END IF;
    END IF;
    RETURN OLD;
  END IF;
END
$$;

CREATE TRIGGER a_skip_duplicate BEFORE INSERT ON public.workspace_members
  FOR EACH ROW EXECUTE FUNCTION private.members_skip_duplicate();
CREATE TRIGGER b_member_limit BEFORE INSERT ON public.workspace_members
  FOR EACH ROW EXECUTE FUNCTION private.members_guard();
CREATE TRIGGER members_guard BEFORE UPDATE OR DELETE ON public.workspace_members
  FOR EACH ROW EXECUTE FUNCTION private.members_guard();

CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.workspace_invites
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');

CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON public.workspaces
  FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at();
CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON public.company_profiles
  FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at();
CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON public.workspace_fees
  FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at();
CREATE TRIGGER keep_workspace_id BEFORE UPDATE ON public.workspace_invites
  FOR EACH ROW EXECUTE FUNCTION private.keep_workspace_id();
CREATE TRIGGER keep_workspace_id BEFORE UPDATE ON public.company_profiles
  FOR EACH ROW EXECUTE FUNCTION private.keep_workspace_id();
CREATE TRIGGER keep_workspace_id BEFORE UPDATE ON public.workspace_fees
  FOR EACH ROW EXECUTE FUNCTION private.keep_workspace_id();

-- ---------------------------------------------------------------------------------------
-- The profiles view: co-members read each other's profile without the PIN hash.
-- ---------------------------------------------------------------------------------------

CREATE VIEW public.profiles WITH (security_invoker = true) AS
SELECT p.id, p.email, p.full_name, p.avatar_url, p.enable_screen_lock,
       CASE WHEN p.id = auth.uid() THEN p.screen_lock_pin END AS screen_lock_pin,
       p.screen_lock_timer, p.onboarding_completed, p.terms_accepted_version,
       p.terms_accepted_at, p.created_at, p.updated_at
FROM private.profiles p;

-- Only the six settings a user edits; id, e-mail and the terms record stay as written.
CREATE FUNCTION private.profiles_view_update() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  UPDATE private.profiles SET
    full_name = NEW.full_name,
    avatar_url = NEW.avatar_url,
    enable_screen_lock = NEW.enable_screen_lock,
    screen_lock_pin = NEW.screen_lock_pin,
    screen_lock_timer = NEW.screen_lock_timer,
    onboarding_completed = NEW.onboarding_completed
  WHERE id = OLD.id;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER profiles_view_update INSTEAD OF UPDATE ON public.profiles
  FOR EACH ROW EXECUTE FUNCTION private.profiles_view_update();

-- ---------------------------------------------------------------------------------------
-- Row-level security
-- ---------------------------------------------------------------------------------------

ALTER TABLE private.profiles ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspaces ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspace_members ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspace_invites ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.company_profiles ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspace_fees ENABLE ROW LEVEL SECURITY;

CREATE POLICY profiles_select ON private.profiles FOR SELECT TO authenticated
  USING (id = (SELECT auth.uid()) OR private.shares_workspace(id));
CREATE POLICY profiles_insert ON private.profiles FOR INSERT TO authenticated
  WITH CHECK (id = (SELECT auth.uid()));
CREATE POLICY profiles_update ON private.profiles FOR UPDATE TO authenticated
  USING (id = (SELECT auth.uid())) WITH CHECK (id = (SELECT auth.uid()));

-- The insert's read-back is checked before the owner row exists: owner_id admits it.
CREATE POLICY workspaces_select ON public.workspaces FOR SELECT TO authenticated
  USING (owner_id = (SELECT auth.uid()) OR id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY workspaces_insert ON public.workspaces FOR INSERT TO authenticated
  WITH CHECK (owner_id = (SELECT auth.uid()));
CREATE POLICY workspaces_update ON public.workspaces FOR UPDATE TO authenticated
  USING (id = ANY ((SELECT private.my_workspace_ids())::text[]))
  WITH CHECK (id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));

CREATE POLICY workspace_members_select ON public.workspace_members FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY workspace_members_insert ON public.workspace_members FOR INSERT TO authenticated
  WITH CHECK (profile_id = (SELECT auth.uid()) AND role = 'owner' AND private.is_owner(workspace_id));
CREATE POLICY workspace_members_update ON public.workspace_members FOR UPDATE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY workspace_members_delete ON public.workspace_members FOR DELETE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));

CREATE POLICY workspace_invites_select ON public.workspace_invites FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY workspace_invites_insert ON public.workspace_invites FOR INSERT TO authenticated
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY workspace_invites_delete ON public.workspace_invites FOR DELETE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));

CREATE POLICY company_profiles_select ON public.company_profiles FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY company_profiles_insert ON public.company_profiles FOR INSERT TO authenticated
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY company_profiles_update ON public.company_profiles FOR UPDATE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY company_profiles_delete ON public.company_profiles FOR DELETE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));

CREATE POLICY workspace_fees_select ON public.workspace_fees FOR SELECT TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));
CREATE POLICY workspace_fees_insert ON public.workspace_fees FOR INSERT TO authenticated
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY workspace_fees_update ON public.workspace_fees FOR UPDATE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_admin_workspace_ids())::text[]));
CREATE POLICY workspace_fees_delete ON public.workspace_fees FOR DELETE TO authenticated
  USING (workspace_id = ANY ((SELECT private.my_workspace_ids())::text[]));

-- ---------------------------------------------------------------------------------------
-- Grants
-- ---------------------------------------------------------------------------------------

GRANT USAGE ON SCHEMA private TO authenticated, service_role;
GRANT SELECT, INSERT, UPDATE ON private.profiles TO authenticated;
GRANT ALL ON private.profiles TO service_role;
REVOKE ALL ON public.profiles FROM anon, authenticated;
GRANT SELECT, INSERT, UPDATE ON public.profiles TO authenticated;
GRANT ALL ON public.profiles TO service_role;

REVOKE ALL ON public.workspaces FROM anon, authenticated;
GRANT SELECT, INSERT, DELETE ON public.workspaces TO authenticated;
GRANT UPDATE (name, logo_url, acquisition_cost_strategy, hourly_rate_config)
  ON public.workspaces TO authenticated;

REVOKE ALL ON public.workspace_members, public.workspace_invites, public.company_profiles,
  public.workspace_fees FROM anon, authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.workspace_members, public.company_profiles,
  public.workspace_fees TO authenticated;
GRANT SELECT, DELETE ON public.workspace_invites TO authenticated;
GRANT INSERT (workspace_id, code) ON public.workspace_invites TO authenticated;
GRANT ALL ON ALL TABLES IN SCHEMA private TO service_role;

-- Policies and guards call these as the user.
GRANT EXECUTE ON FUNCTION private.my_workspace_ids(), private.my_admin_workspace_ids(),
  private.is_member(text), private.is_admin(text), private.is_owner(text),
  private.member_count(text), private.shares_workspace(uuid)
  TO authenticated, service_role;
