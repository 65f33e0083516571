-- Changes of these four tables reach subscribers (each filtered by its own SELECT policy);
-- the client reloads on any of them.
ALTER PUBLICATION supabase_realtime SET TABLE
  public.financial_transactions, public.entity_instances, public.workflow_executions,
  public.calendar_events;
