-- Message templates, record notes, support ticket references, and the private per-workspace
-- state and storage purge grants.

CREATE TABLE public.message_templates (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  channel text NOT NULL DEFAULT 'ambos' CHECK (channel IN ('whatsapp', 'email', 'ambos')),
  subject text NULL,
  body text NOT NULL DEFAULT '',
  entity_template_id bigint NULL REFERENCES public.custom_entities (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX message_templates_workspace_id_idx ON public.message_templates (workspace_id);
CREATE INDEX message_templates_entity_template_id_idx ON public.message_templates (entity_template_id);

CREATE TABLE public.entity_notes (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  instance_id bigint NOT NULL REFERENCES public.entity_instances (id) ON DELETE CASCADE,
  body text NOT NULL DEFAULT '',
  created_by uuid NULL DEFAULT auth.uid(),
  author_name text NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX entity_notes_instance_id_created_at_idx ON public.entity_notes (instance_id, created_at DESC);
CREATE INDEX entity_notes_workspace_id_idx ON public.entity_notes (workspace_id);
CREATE INDEX entity_notes_created_by_idx ON public.entity_notes (created_by);

-- Written by the client (unverified) and by the support proxy (verified, service role).
CREATE TABLE public.support_ticket_refs (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  issue_key text NOT NULL CHECK (issue_key ~ '^[A-Z][A-Z0-9_]*-[0-9]+$'),
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  workspace_id text NOT NULL DEFAULT '',
  type text NOT NULL,
  summary text NOT NULL DEFAULT '',
  verified boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT support_ticket_refs_issue_key_user_id_key UNIQUE (issue_key, user_id)
);
CREATE INDEX support_ticket_refs_user_id_created_at_idx ON public.support_ticket_refs (user_id, created_at DESC);

CREATE TABLE private.workspace_state (
  workspace_id text PRIMARY KEY REFERENCES public.workspaces (id) ON DELETE CASCADE,
  manual_completed text[] NOT NULL DEFAULT '{}',
  dismissed_tasks text[] NOT NULL DEFAULT '{}',
  checklist_dismissed boolean NOT NULL DEFAULT false,
  financial_categories_seeded_at timestamptz NULL,
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TRIGGER touch_updated_at BEFORE INSERT OR UPDATE ON private.workspace_state
  FOR EACH ROW EXECUTE FUNCTION private.touch_updated_at();

-- Objects a caller may remove after a deletion procedure took their rows away.
CREATE TABLE private.storage_purge_grants (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  bucket_id text NOT NULL,
  path text NOT NULL,
  granted_to uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  expires_at timestamptz NOT NULL DEFAULT now() + interval '24 hours'
);
CREATE INDEX storage_purge_grants_granted_to_bucket_idx
  ON private.storage_purge_grants (granted_to, bucket_id);

ALTER TABLE private.workspace_state ENABLE ROW LEVEL SECURITY;
ALTER TABLE private.storage_purge_grants ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON private.workspace_state, private.storage_purge_grants FROM PUBLIC, anon, authenticated;

-- ---------------------------------------------------------------------------------------
-- Triggers and row-level security
-- ---------------------------------------------------------------------------------------

CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.entity_notes
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.entity_notes
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('instance_id', 'entity_instances');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.message_templates
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('entity_template_id', 'custom_entities');

SELECT private.create_standard_triggers(t) FROM unnest(ARRAY['message_templates', 'entity_notes']) AS t;
SELECT private.create_member_policies(t, '{SELECT,INSERT,UPDATE,DELETE}')
FROM unnest(ARRAY['message_templates', 'entity_notes']) AS t;

ALTER TABLE public.support_ticket_refs ENABLE ROW LEVEL SECURITY;
CREATE POLICY support_ticket_refs_select ON public.support_ticket_refs FOR SELECT TO authenticated
  USING (user_id = (SELECT auth.uid()));
CREATE POLICY support_ticket_refs_insert ON public.support_ticket_refs FOR INSERT TO authenticated
  WITH CHECK (user_id = (SELECT auth.uid()));

REVOKE ALL ON public.support_ticket_refs FROM anon, authenticated;
GRANT SELECT ON public.support_ticket_refs TO authenticated;
GRANT INSERT (issue_key, user_id, workspace_id, type, summary) ON public.support_ticket_refs TO authenticated;
