-- Calendar: categories, recurrence rules, events and guests, record-date sources, tasks.

CREATE TABLE public.calendar_categories (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  created_by uuid NOT NULL DEFAULT auth.uid(),
  name text NOT NULL,
  color_value bigint NOT NULL DEFAULT 4279923688 CHECK (color_value BETWEEN 0 AND 4294967295),
  is_system boolean NOT NULL DEFAULT false,
  is_visible boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX calendar_categories_workspace_id_idx ON public.calendar_categories (workspace_id);
CREATE UNIQUE INDEX calendar_categories_one_system ON public.calendar_categories (workspace_id)
  WHERE is_system;

CREATE TABLE public.calendar_recurrence_rules (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  frequency text NOT NULL CHECK (upper(frequency) IN ('DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY')),
  "interval" integer NOT NULL DEFAULT 1 CHECK ("interval" >= 1),
  by_days smallint[] NULL CHECK (by_days <@ '{0,1,2,3,4,5,6}'::smallint[]),
  count integer NULL CHECK (count >= 1),
  until timestamptz NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX calendar_recurrence_rules_workspace_id_idx ON public.calendar_recurrence_rules (workspace_id);

CREATE TABLE public.calendar_entity_sources (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  created_by uuid NOT NULL DEFAULT auth.uid(),
  template_id bigint NOT NULL REFERENCES public.custom_entities (id) ON DELETE CASCADE,
  date_field_id bigint NOT NULL REFERENCES public.custom_fields (id) ON DELETE CASCADE,
  end_date_field_id bigint NULL REFERENCES public.custom_fields (id) ON DELETE SET NULL,
  time_field_id bigint NULL REFERENCES public.custom_fields (id) ON DELETE SET NULL,
  display_name text NOT NULL,
  color_value bigint NOT NULL DEFAULT 4287837414 CHECK (color_value BETWEEN 0 AND 4294967295),
  is_visible boolean NOT NULL DEFAULT true,
  recurrence text NULL CHECK (recurrence = 'annual'),
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX calendar_entity_sources_workspace_id_idx ON public.calendar_entity_sources (workspace_id);
CREATE INDEX calendar_entity_sources_template_id_idx ON public.calendar_entity_sources (template_id);
CREATE INDEX calendar_entity_sources_date_field_id_idx ON public.calendar_entity_sources (date_field_id);
CREATE INDEX calendar_entity_sources_end_date_field_id_idx ON public.calendar_entity_sources (end_date_field_id);
CREATE INDEX calendar_entity_sources_time_field_id_idx ON public.calendar_entity_sources (time_field_id);

CREATE TABLE public.calendar_events (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  created_by uuid NOT NULL DEFAULT auth.uid(),
  category_id bigint NULL REFERENCES public.calendar_categories (id) ON DELETE SET NULL,
  title text NOT NULL DEFAULT '',
  description text NULL,
  location text NULL,
  notes text NULL,
  color_value bigint NULL CHECK (color_value BETWEEN 0 AND 4294967295),
  start_time timestamptz NOT NULL,
  end_time timestamptz NOT NULL,
  is_all_day boolean NOT NULL DEFAULT false,
  timezone text NOT NULL DEFAULT 'America/Sao_Paulo',
  recurrence_rule_id bigint NULL,
  parent_event_id bigint NULL REFERENCES public.calendar_events (id) ON DELETE CASCADE,
  recurrence_date timestamptz NULL,
  linked_instance_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  linked_source_id bigint NULL REFERENCES public.calendar_entity_sources (id) ON DELETE SET NULL,
  is_linked boolean NOT NULL DEFAULT false,
  status text NOT NULL DEFAULT 'confirmed' CHECK (status IN ('confirmed', 'tentative', 'cancelled')),
  version integer NOT NULL DEFAULT 1,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT calendar_events_recurrence_rule_id_fkey FOREIGN KEY (recurrence_rule_id)
    REFERENCES public.calendar_recurrence_rules (id) ON DELETE SET NULL,
  CONSTRAINT calendar_events_end_after_start CHECK (end_time >= start_time)
);
CREATE INDEX calendar_events_workspace_id_start_time_idx ON public.calendar_events (workspace_id, start_time);
CREATE INDEX calendar_events_linked_instance_id_idx ON public.calendar_events (linked_instance_id);
CREATE INDEX calendar_events_parent_event_id_idx ON public.calendar_events (parent_event_id);
CREATE INDEX calendar_events_category_id_idx ON public.calendar_events (category_id);
CREATE INDEX calendar_events_recurrence_rule_id_idx ON public.calendar_events (recurrence_rule_id);
CREATE INDEX calendar_events_linked_source_id_idx ON public.calendar_events (linked_source_id);

CREATE TABLE public.calendar_event_attendees (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  event_id bigint NOT NULL,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  profile_id text NULL,
  name text NULL,
  email text NULL,
  status text NOT NULL DEFAULT 'pending',
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT calendar_event_attendees_event_id_fkey FOREIGN KEY (event_id)
    REFERENCES public.calendar_events (id) ON DELETE CASCADE
);
CREATE INDEX calendar_event_attendees_event_id_idx ON public.calendar_event_attendees (event_id);
CREATE INDEX calendar_event_attendees_workspace_id_idx ON public.calendar_event_attendees (workspace_id);

CREATE TABLE public.calendar_tasks (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  created_by uuid NOT NULL DEFAULT auth.uid(),
  title text NOT NULL DEFAULT '',
  description text NULL,
  due_date date NULL,
  is_completed boolean NOT NULL DEFAULT false,
  completed_at timestamptz NULL,
  linked_instance_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX calendar_tasks_workspace_id_idx ON public.calendar_tasks (workspace_id);
CREATE INDEX calendar_tasks_linked_instance_id_idx ON public.calendar_tasks (linked_instance_id);

-- ---------------------------------------------------------------------------------------
-- Triggers
-- ---------------------------------------------------------------------------------------

-- The workspace's system calendar stays, and stays the system one.
CREATE FUNCTION private.calendar_categories_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF current_user = 'authenticated' THEN
    IF TG_OP = 'DELETE' AND OLD.is_system THEN
      RAISE EXCEPTION USING ERRCODE = '42501',
        MESSAGE = 'A categoria do sistema não pode ser excluída.';
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.is_system IS DISTINCT FROM OLD.is_system THEN
      RAISE EXCEPTION USING ERRCODE = '42501',
        MESSAGE = 'A categoria do sistema não pode ser alterada.';
    END IF;
  END IF;
  IF TG_OP = 'DELETE' THEN
    RETURN OLD;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER calendar_categories_guard BEFORE UPDATE OR DELETE ON public.calendar_categories
  FOR EACH ROW EXECUTE FUNCTION private.calendar_categories_guard();

-- Guests take their event's workspace.
CREATE FUNCTION private.attendees_fill_workspace() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  SELECT e.workspace_id INTO NEW.workspace_id FROM public.calendar_events e WHERE e.id = NEW.event_id;
  RETURN NEW;
END
$$;

CREATE TRIGGER fill_workspace BEFORE INSERT OR UPDATE ON public.calendar_event_attendees
  FOR EACH ROW EXECUTE FUNCTION private.attendees_fill_workspace();

CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.calendar_categories
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');
CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.calendar_events
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');
CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.calendar_entity_sources
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');
CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.calendar_tasks
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('created_by');

CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.calendar_events
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace(
    'category_id', 'calendar_categories', 'recurrence_rule_id', 'calendar_recurrence_rules',
    'linked_instance_id', 'entity_instances', 'linked_source_id', 'calendar_entity_sources',
    'parent_event_id', 'calendar_events');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.calendar_entity_sources
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace(
    'template_id', 'custom_entities', 'date_field_id', 'custom_fields',
    'end_date_field_id', 'custom_fields', 'time_field_id', 'custom_fields');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.calendar_tasks
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('linked_instance_id', 'entity_instances');

SELECT private.create_standard_triggers(t) FROM unnest(ARRAY['calendar_categories',
  'calendar_recurrence_rules', 'calendar_entity_sources', 'calendar_events',
  'calendar_event_attendees', 'calendar_tasks']) AS t;

SELECT private.create_member_policies(t, '{SELECT,INSERT,UPDATE,DELETE}') FROM unnest(ARRAY[
  'calendar_categories', 'calendar_recurrence_rules', 'calendar_entity_sources', 'calendar_events',
  'calendar_event_attendees', 'calendar_tasks']) AS t;
