-- Every table an open screen shows reaches it live: the workspace's own row (name, logo, cost
-- strategy, hourly rate), its document headers and fees, record types, tags, workflows, and the
-- calendar's categories and sources. Subscribers still see only the rows their SELECT policies
-- let them read.
ALTER PUBLICATION supabase_realtime ADD TABLE
  public.workspaces, public.company_profiles, public.workspace_fees, public.custom_entities, public.tags,
  public.workflows, public.calendar_categories, public.calendar_entity_sources;
