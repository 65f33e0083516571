-- The record model: record types, their fields and tags, records, stock movements, and the
-- workflows whose runs group records.

CREATE TABLE public.custom_entities (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL DEFAULT '',
  description text NULL,
  icon_name text NULL,
  sigla text NULL,
  template_type text NOT NULL DEFAULT 'entidade' CHECK (template_type IN ('entidade', 'documento')),
  entity_category text NULL CHECK (entity_category IN ('contato', 'catalogo', 'geral', 'documento')),
  has_stock boolean NOT NULL DEFAULT false,
  is_service boolean NOT NULL DEFAULT false,
  field_order jsonb NOT NULL DEFAULT '[]',
  document_statuses jsonb NULL,
  system_code text NULL,
  is_deletable boolean NOT NULL DEFAULT true,
  next_document_number integer NOT NULL DEFAULT 1 CHECK (next_document_number >= 1),
  pdf_settings jsonb NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX custom_entities_workspace_id_system_code_key
  ON public.custom_entities (workspace_id, system_code) WHERE system_code IS NOT NULL;
CREATE INDEX custom_entities_workspace_id_created_at_idx
  ON public.custom_entities (workspace_id, created_at);

CREATE TABLE public.custom_fields (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  entity_id bigint NOT NULL,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL DEFAULT '',
  type text NOT NULL DEFAULT 'texto',
  is_required boolean NOT NULL DEFAULT false,
  is_identifier boolean NOT NULL DEFAULT false,
  is_long_text boolean NULL,
  options jsonb NOT NULL DEFAULT '[]',
  selection_type text NULL CHECK (selection_type IN ('unica', 'multipla')),
  referenced_entity_id bigint NULL,
  referenced_entity text NULL,
  financial_type text NOT NULL DEFAULT 'nenhum' CHECK (financial_type IN ('nenhum', 'entrada', 'saida')),
  contributes_to_total boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT custom_fields_entity_id_fkey FOREIGN KEY (entity_id)
    REFERENCES public.custom_entities (id) ON DELETE CASCADE,
  CONSTRAINT custom_fields_referenced_entity_id_fkey FOREIGN KEY (referenced_entity_id)
    REFERENCES public.custom_entities (id) ON DELETE SET NULL
);
CREATE INDEX custom_fields_entity_id_idx ON public.custom_fields (entity_id);
CREATE INDEX custom_fields_referenced_entity_id_idx ON public.custom_fields (referenced_entity_id);
CREATE INDEX custom_fields_workspace_id_idx ON public.custom_fields (workspace_id);

CREATE TABLE public.tags (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  entity_id bigint NOT NULL REFERENCES public.custom_entities (id) ON DELETE CASCADE,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL DEFAULT '',
  color_value bigint NOT NULL DEFAULT 4280391411 CHECK (color_value BETWEEN 0 AND 4294967295),
  icon_name text NOT NULL DEFAULT 'label_outline',
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX tags_entity_id_idx ON public.tags (entity_id);
CREATE INDEX tags_workspace_id_idx ON public.tags (workspace_id);

CREATE TABLE public.workflows (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  description text NULL,
  steps jsonb NOT NULL DEFAULT '[]',
  is_archived boolean NOT NULL DEFAULT false,
  archived_at timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX workflows_workspace_id_is_archived_idx ON public.workflows (workspace_id, is_archived);

CREATE TABLE public.entity_instances (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  template_id bigint NOT NULL,
  tag_id bigint NULL REFERENCES public.tags (id) ON DELETE SET NULL,
  field_values jsonb NOT NULL DEFAULT '[]',
  stockable_relationship_values jsonb NOT NULL DEFAULT '[]',
  stock_info jsonb NULL,
  field_fee_selections jsonb NOT NULL DEFAULT '{}',
  document_number integer NULL,
  client_instance_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  workflow_execution_id bigint NULL,
  status text NULL,
  is_finalized boolean NOT NULL DEFAULT false,
  finalized_at timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT entity_instances_template_id_fkey FOREIGN KEY (template_id)
    REFERENCES public.custom_entities (id) ON DELETE CASCADE
);
CREATE UNIQUE INDEX entity_instances_template_id_document_number_key
  ON public.entity_instances (template_id, document_number) WHERE document_number IS NOT NULL;
CREATE INDEX entity_instances_workspace_id_template_id_idx
  ON public.entity_instances (workspace_id, template_id);
CREATE INDEX entity_instances_template_id_created_at_idx
  ON public.entity_instances (template_id, created_at DESC, id);
CREATE INDEX entity_instances_workspace_id_created_at_idx
  ON public.entity_instances (workspace_id, created_at DESC, id);
CREATE INDEX entity_instances_client_instance_id_idx ON public.entity_instances (client_instance_id);
CREATE INDEX entity_instances_workflow_execution_id_idx ON public.entity_instances (workflow_execution_id);
CREATE INDEX entity_instances_tag_id_idx ON public.entity_instances (tag_id);

CREATE TABLE public.workflow_executions (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  workflow_id bigint NULL,
  client_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  client_name text NULL,
  document_instance_ids bigint[] NOT NULL DEFAULT '{}',
  current_step_index integer NOT NULL DEFAULT 0 CHECK (current_step_index >= 0),
  is_completed boolean NOT NULL DEFAULT false,
  is_archived boolean NOT NULL DEFAULT false,
  started_at timestamptz NOT NULL DEFAULT now(),
  completed_at timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT workflow_executions_workflow_id_fkey FOREIGN KEY (workflow_id)
    REFERENCES public.workflows (id) ON DELETE SET NULL
);
CREATE INDEX workflow_executions_workspace_id_archived_started_idx
  ON public.workflow_executions (workspace_id, is_archived, started_at DESC);
CREATE INDEX workflow_executions_client_id_idx ON public.workflow_executions (client_id);
CREATE INDEX workflow_executions_workflow_id_idx ON public.workflow_executions (workflow_id);
CREATE INDEX workflow_executions_document_instance_ids_idx
  ON public.workflow_executions USING gin (document_instance_ids);

ALTER TABLE public.entity_instances ADD CONSTRAINT entity_instances_workflow_execution_id_fkey
  FOREIGN KEY (workflow_execution_id) REFERENCES public.workflow_executions (id) ON DELETE SET NULL;

CREATE TABLE public.stock_entries (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  instance_id bigint NOT NULL REFERENCES public.entity_instances (id) ON DELETE CASCADE,
  quantity_added numeric NOT NULL,
  cost_per_unit numeric NULL,
  prev_cost numeric NOT NULL,
  new_cost numeric NULL,
  strategy_used text NOT NULL CHECK (strategy_used IN ('weighted_average', 'last_price', 'manual')),
  note text NULL,
  created_by uuid NOT NULL DEFAULT auth.uid(),
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX stock_entries_instance_id_idx ON public.stock_entries (instance_id);
CREATE INDEX stock_entries_workspace_id_idx ON public.stock_entries (workspace_id);

-- ---------------------------------------------------------------------------------------
-- Triggers
-- ---------------------------------------------------------------------------------------

-- A field's workspace and the referenced type's name come from the types themselves.
CREATE FUNCTION private.fields_fill() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  ref_ws text;
  ref_name text;
BEGIN
  SELECT e.workspace_id INTO NEW.workspace_id FROM public.custom_entities e WHERE e.id = NEW.entity_id;
  IF NEW.referenced_entity_id IS NOT NULL THEN
    SELECT e.workspace_id, e.name INTO ref_ws, ref_name
    FROM public.custom_entities e WHERE e.id = NEW.referenced_entity_id;
    IF ref_ws IS NOT NULL THEN
      IF ref_ws IS DISTINCT FROM NEW.workspace_id THEN
        RAISE EXCEPTION USING ERRCODE = '23514',
          MESSAGE = 'Referência a registro de outro workspace.';
      END IF;
      NEW.referenced_entity := ref_name;
    END IF;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER fields_fill BEFORE INSERT OR UPDATE ON public.custom_fields
  FOR EACH ROW EXECUTE FUNCTION private.fields_fill();

CREATE FUNCTION private.entities_rename_refresh() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  UPDATE public.custom_fields SET referenced_entity = NEW.name
  WHERE referenced_entity_id = NEW.id AND referenced_entity IS DISTINCT FROM NEW.name;
  RETURN NULL;
END
$$;

CREATE TRIGGER entities_rename_refresh AFTER UPDATE OF name ON public.custom_entities
  FOR EACH ROW WHEN (OLD.name IS DISTINCT FROM NEW.name)
  EXECUTE FUNCTION private.entities_rename_refresh();

-- Deleting a type another type's field points at would reshape that type's records, and
-- a required type must stay. The workspace's own deletion is not held back.
CREATE FUNCTION private.entities_delete_guard() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  field_name text;
  type_name text;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = OLD.workspace_id) THEN
    RETURN OLD;
  END IF;
  IF NOT OLD.is_deletable THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = 'Este objeto é obrigatório e não pode ser apagado.';
  END IF;
  SELECT f.name, e.name INTO field_name, type_name
  FROM public.custom_fields f JOIN public.custom_entities e ON e.id = f.entity_id
  WHERE f.referenced_entity_id = OLD.id AND f.entity_id <> OLD.id
  ORDER BY f.id LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION USING ERRCODE = '23503',
      MESSAGE = format('Este tipo é usado pelo campo %s do tipo %s.', field_name, type_name);
  END IF;
  RETURN OLD;
END
$$;

CREATE TRIGGER entities_delete_guard BEFORE DELETE ON public.custom_entities
  FOR EACH ROW EXECUTE FUNCTION private.entities_delete_guard();

-- A client must not lift the "required" mark to get around the delete guard.
CREATE FUNCTION private.entities_update_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF current_user = 'authenticated' AND NOT OLD.is_deletable AND NEW.is_deletable THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = 'Este objeto é obrigatório e não pode ser apagado.';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER entities_update_guard BEFORE UPDATE ON public.custom_entities
  FOR EACH ROW EXECUTE FUNCTION private.entities_update_guard();

-- A record without a workspace takes its type's.
CREATE FUNCTION private.instances_fill_workspace() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  IF NEW.workspace_id IS NULL THEN
    SELECT e.workspace_id INTO NEW.workspace_id FROM public.custom_entities e WHERE e.id = NEW.template_id;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER fill_workspace BEFORE INSERT ON public.entity_instances
  FOR EACH ROW EXECUTE FUNCTION private.instances_fill_workspace();

CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.tags
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('entity_id', 'custom_entities');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.entity_instances
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace(
    'template_id', 'custom_entities', 'tag_id', 'tags', 'client_instance_id', 'entity_instances',
    'workflow_execution_id', 'workflow_executions');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.stock_entries
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('instance_id', 'entity_instances');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.workflow_executions
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace(
    'workflow_id', 'workflows', 'client_id', 'entity_instances');

CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.stock_entries
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');

CREATE TRIGGER server_clock BEFORE INSERT OR UPDATE ON public.entity_instances
  FOR EACH ROW EXECUTE FUNCTION private.server_clock('finalized_at');
CREATE TRIGGER server_clock BEFORE INSERT OR UPDATE ON public.workflows
  FOR EACH ROW EXECUTE FUNCTION private.server_clock('archived_at');
CREATE TRIGGER server_clock BEFORE INSERT OR UPDATE ON public.workflow_executions
  FOR EACH ROW EXECUTE FUNCTION private.server_clock('started_at', 'completed_at');

SELECT private.create_standard_triggers(t) FROM unnest(ARRAY['custom_entities', 'custom_fields', 'tags',
  'workflows', 'entity_instances', 'workflow_executions', 'stock_entries']) AS t;

-- ---------------------------------------------------------------------------------------
-- Row-level security
-- ---------------------------------------------------------------------------------------

SELECT private.create_member_policies('custom_entities', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('custom_fields', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('tags', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('entity_instances', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('stock_entries', '{SELECT,INSERT}');
SELECT private.create_member_policies('workflows', '{SELECT,INSERT,UPDATE}');
SELECT private.create_member_policies('workflow_executions', '{SELECT,INSERT,UPDATE,DELETE}');
