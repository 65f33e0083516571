-- What localbase's servers need beyond bootstrap.sql. Applied by scripts/localbase after
-- the migrations, as the cluster superuser; safe to run again.

CREATE SCHEMA IF NOT EXISTS localbase;
REVOKE ALL ON SCHEMA localbase FROM PUBLIC;

-- The REST schema cache reloads when the catalogue changes: every DDL statement
-- notifies "localbase_schema" (delivered at commit).
CREATE OR REPLACE FUNCTION localbase.notify_schema_change() RETURNS event_trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('localbase_schema', tg_tag);
END
$$;

DROP EVENT TRIGGER IF EXISTS localbase_schema_ddl;
CREATE EVENT TRIGGER localbase_schema_ddl ON ddl_command_end
  EXECUTE FUNCTION localbase.notify_schema_change();
DROP EVENT TRIGGER IF EXISTS localbase_schema_drop;
CREATE EVENT TRIGGER localbase_schema_drop ON sql_drop
  EXECUTE FUNCTION localbase.notify_schema_change();

-- The user object of the auth API, built from one auth.users row.
CREATE OR REPLACE FUNCTION localbase.user_json(u auth.users) RETURNS jsonb
LANGUAGE sql STABLE AS $$
  SELECT jsonb_strip_nulls(jsonb_build_object(
    'id', u.id,
    'aud', coalesce(u.aud, 'authenticated'),
    'role', coalesce(u.role, 'authenticated'),
    'email', u.email,
    'email_confirmed_at', u.email_confirmed_at,
    'confirmation_sent_at', u.confirmation_sent_at,
    'confirmed_at', u.confirmed_at,
    'recovery_sent_at', u.recovery_sent_at,
    'new_email', nullif(u.email_change, ''),
    'email_change_sent_at', u.email_change_sent_at,
    'last_sign_in_at', u.last_sign_in_at,
    'created_at', u.created_at,
    'updated_at', u.updated_at))
  || jsonb_build_object(
    'phone', coalesce(u.phone, ''),
    'app_metadata', coalesce(u.raw_app_meta_data, '{}'::jsonb),
    'user_metadata', coalesce(u.raw_user_meta_data, '{}'::jsonb),
    'is_anonymous', coalesce(u.is_anonymous, false),
    'identities', coalesce((
      SELECT jsonb_agg(jsonb_strip_nulls(jsonb_build_object(
        'identity_id', i.id,
        'id', i.provider_id,
        'user_id', i.user_id,
        'identity_data', i.identity_data,
        'provider', i.provider,
        'email', i.email,
        'last_sign_in_at', i.last_sign_in_at,
        'created_at', i.created_at,
        'updated_at', i.updated_at)) ORDER BY i.created_at)
      FROM auth.identities i WHERE i.user_id = u.id), '[]'::jsonb))
$$;
